// The state file: JSON through nlohmann-json, written with a temporary file,
// fsync and rename.

#include "mfpemu/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "box_key.h"
#include "device_state.h"

namespace mfpemu {

namespace {

using nlohmann::json;

// apply_state compares this text and the version below with the file's, so changing either one
// makes existing state files fail to load.
constexpr const char* kFormat = "mfp-emulator state";
constexpr int kVersion = 1;

// The keys are a contract with document_of, which demands each one and fails when it is missing. A
// new field has to be added to both functions. Files written before that will then lack it and be
// refused.
json document_json(const Document& d) {
    return json{{"name", d.name},
                {"page_count", d.page_count},
                {"resolution", d.resolution},
                {"data_size", d.data_size},
                {"save_date", d.save_date},
                {"page_size", d.page_size},
                {"color", d.color},
                {"fax_number", d.fax_number},
                {"fax_name", d.fax_name},
                {"ifax_info", d.ifax_info},
                {"download_size", d.download_size},
                {"rendered", d.rendered}};
}

// Keeps the order in which the store lists the documents. add_documents adds them back in that
// same order.
json documents_json(const DeviceState& state, const BoxKey& key) {
    json docs = json::array();
    for (const Document& d : state.documents.list(key)) docs.push_back(document_json(d));
    return docs;
}

// Reads several stores that have to agree with one another, so save_state calls it inside
// with_state. The names and structure written here are what apply_state reads.
json state_json(const DeviceState& state) {
    json users = json::array();
    for (const User& u : state.users.all()) {
        users.push_back(json{{"id", u.id},
                             {"login_name", u.login_name},
                             {"name", u.name},
                             {"name_kana", u.name_kana},
                             {"password", u.password}});
    }
    json boxes = json::array();
    // The polling box is left out of this list because it has other fields. It gets its own object
    // below, and apply_state refuses its kind among the boxes.
    for (BoxKind kind : {BoxKind::User, BoxKind::Fax}) {
        for (const Box* b : state.boxes.list(kind)) {
            // A box holds its number as text, while the document store is asked by a key of kind
            // and parsed number, so the key has to be rebuilt for each box.
            BoxKey key{kind, parse_box_number(b->number).value_or(0)};
            boxes.push_back(json{{"kind", to_wire(kind)},
                                 {"number", b->number},
                                 {"name", b->name},
                                 {"name_kana", b->name_kana},
                                 {"owner_id", b->owner_id},
                                 {"security", to_wire(b->security)},
                                 {"password", b->password},
                                 {"disk_quota", b->disk_quota},
                                 {"preservation_period", b->preservation_period},
                                 {"usage", b->usage},
                                 {"documents", documents_json(state, key)}});
        }
    }
    const PollingBox& polling = state.boxes.polling();
    return json{{"format", kFormat},
                {"version", kVersion},
                {"users", users},
                {"boxes", boxes},
                {"polling_box", json{{"number", polling.number},
                                     {"auto_delete", polling.auto_delete},
                                     {"documents", documents_json(state, polling_key())}}}};
}

// Reads the members of one JSON object, naming the place of what is wrong.
class Fields {
  public:
    // Refuses a value that is no object at once, so that member() can search it. An empty `where`
    // stands for the top of the file. Only a reference to the JSON is kept, so it must outlive
    // this reader.
    Fields(const json& object, std::string where) : object_(object), where_(std::move(where)) {
        if (!object_.is_object()) bad("is not an object");
    }

    std::string text(const char* key) const {
        const json& v = member(key);
        if (!v.is_string()) bad_member(key, "is not a text");
        return v.get<std::string>();
    }
    // Only integers written without a sign count as unsigned in the parsed JSON, so -1 and 2.5 are
    // both refused. With the default limit 4294967295 passes and 4294967296 does not.
    std::uint64_t number(const char* key, std::uint64_t max = UINT32_MAX) const {
        const json& v = member(key);
        // The type is tested first because get() on a text would throw the library's own
        // exception, which load_state does not turn into a StateFileError.
        if (!v.is_number_unsigned() || v.get<std::uint64_t>() > max) {
            bad_member(key, "is not a number from 0 to " + std::to_string(max));
        }
        return v.get<std::uint64_t>();
    }
    bool flag(const char* key) const {
        const json& v = member(key);
        if (!v.is_boolean()) bad_member(key, "is not true or false");
        return v.get<bool>();
    }
    const json& array(const char* key) const {
        const json& v = member(key);
        if (!v.is_array()) bad_member(key, "is not a list");
        return v;
    }
    // The other accessors go through here, so a missing key is reported with its full place
    // whatever type was wanted.
    const json& member(const char* key) const {
        auto it = object_.find(key);
        if (it == object_.end()) bad_member(key, "is missing");
        return *it;
    }
    // Gives the `where` for a nested reader: index 2 of "documents" inside "boxes[0]" becomes
    // "boxes[0].documents[2]".
    std::string at(const char* key, std::size_t index) const {
        return place(key) + "[" + std::to_string(index) + "]";
    }
    // Complains about the object as a whole, where bad_member names one key. Both throw
    // invalid_argument, the type load_state catches to add the path and the advice.
    [[noreturn]] void bad(const std::string& what) const {
        throw std::invalid_argument((where_.empty() ? "the file" : where_) + " " + what);
    }

  private:
    std::string place(const char* key) const { return where_.empty() ? key : where_ + "." + key; }
    [[noreturn]] void bad_member(const char* key, const std::string& what) const {
        throw std::invalid_argument(place(key) + " " + what);
    }

    const json& object_;
    std::string where_;
};

// The cast loses nothing, since number() has already refused values above UINT32_MAX.
std::uint32_t number32(const Fields& f, const char* key) {
    return static_cast<std::uint32_t>(f.number(key));
}

Document document_of(const Fields& f) {
    Document d;
    d.name = f.text("name");
    d.page_count = number32(f, "page_count");
    d.resolution = f.text("resolution");
    d.data_size = number32(f, "data_size");
    d.save_date = f.text("save_date");
    d.page_size = f.text("page_size");
    d.color = f.text("color");
    d.fax_number = f.text("fax_number");
    d.fax_name = f.text("fax_name");
    d.ifax_info = f.text("ifax_info");
    // This field is 64 bits wide, so the default 32-bit limit is lifted here.
    d.download_size = f.number("download_size", UINT64_MAX);
    d.rendered = f.flag("rendered");
    return d;
}

// Adds the documents one by one while reading them. When an entry is refused, those before it are
// already in the device.
void add_documents(Device& device, BoxKind kind, const std::string& number, const Fields& box) {
    const json& docs = box.array("documents");
    for (std::size_t i = 0; i < docs.size(); ++i) {
        Fields f(docs[i], box.at("documents", i));
        if (!device.add_document(kind, number, document_of(f))) {
            f.bad("has an empty name or one already in its box");
        }
    }
}

// Fills the device while it reads and undoes nothing on an error, so after an exception the device
// may hold part of the file. Nothing is cleared first either: the entries come on top of what the
// device already has.
void apply_state(Device& device, const json& root) {
    // Built before the format is looked at: it refuses a root that is no object, on which value()
    // would throw a type error of the library instead.
    Fields top(root, "");
    if (root.value("format", "") != kFormat) top.bad("is no mfp-emulator state");
    // Checked before the first user is added, so a file of another version leaves the device as it
    // was.
    if (top.number("version") != kVersion) top.bad("version is not " + std::to_string(kVersion));

    const json& users = top.array("users");
    for (std::size_t i = 0; i < users.size(); ++i) {
        Fields f(users[i], top.at("users", i));
        // The values are matched to User's members by position. They are all texts, so two swapped
        // ones would still compile.
        device.add_user(User{f.text("id"), f.text("login_name"), f.text("name"),
                             f.text("name_kana"), f.text("password")});
    }
    const json& boxes = top.array("boxes");
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        Fields f(boxes[i], top.at("boxes", i));
        auto kind = box_kind_from_wire(f.text("kind"));
        auto security = security_from_wire(f.text("security"));
        // bad() does not return, so both optionals hold a value when they are dereferenced below.
        if (!kind || *kind == BoxKind::FaxPolling) f.bad("kind is not user_box or fax_box");
        if (!security) f.bad("security is not private or public");
        Box b;
        b.kind = *kind;
        b.number = f.text("number");
        b.name = f.text("name");
        b.name_kana = f.text("name_kana");
        b.owner_id = f.text("owner_id");
        b.security = *security;
        b.password = f.text("password");
        b.disk_quota = number32(f, "disk_quota");
        b.preservation_period = number32(f, "preservation_period");
        b.usage = number32(f, "usage");
        // The box has to be in the device before its documents, which are added by its kind and
        // number.
        if (!device.add_box(b)) f.bad("has a number that is no box number or is used twice");
        add_documents(device, b.kind, b.number, f);
    }
    Fields polling(top.member("polling_box"), "polling_box");
    device.set_polling_box(PollingBox{polling.text("number"), polling.flag("auto_delete")});
    add_documents(device, BoxKind::FaxPolling, "", polling);
}

// Reads errno, so it must be called before anything else can change it.
std::string system_error(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Writes all of `text` to `fd`; false (errno set) when it cannot.
bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    // write() may take fewer bytes than it was offered. If it takes 60 of 100, the next call
    // starts at byte 60 and offers the remaining 40.
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A signal came before any byte was written, so the same part is tried again.
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as a failure too; otherwise a write that makes no progress would loop
        // forever.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string state_file_path(const std::string& directory) { return directory + "/state.json"; }

// False means only that there is no file yet, so the caller can tell a first start from a file
// that exists but cannot be used, which throws.
bool load_state(Device& device, const std::string& directory) {
    const std::string path = state_file_path(directory);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // The stream gives no reason of its own, so this relies on the errno left by the failed
        // open.
        if (errno == ENOENT || errno == ENOTDIR) return false;  // no state yet
        throw StateFileError(system_error("cannot read the state file", path));
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Checked before parsing, so that a read error is not reported as damaged JSON.
    if (in.bad()) throw StateFileError(system_error("cannot read the state file", path));
    const std::string advice = "; repair it, or move it away to start from the demonstration data";
    json root;
    try {
        root = json::parse(text.str());
    } catch (const json::parse_error& e) {
        // what() starts with the library's own tag, "[json.exception.parse_error.101] ".
        std::string reason = e.what();
        // Cuts up to and including the first "] ". A message without that tag is kept whole.
        auto tag_end = reason.find("] ");
        if (tag_end != std::string::npos) reason.erase(0, tag_end + 2);
        throw StateFileError("the state file " + path + " is damaged: " + reason + advice);
    }
    try {
        apply_state(device, root);
    } catch (const std::invalid_argument& e) {
        // The inner message already starts with the place, which gives for example "... is
        // damaged: boxes[0].number is missing; repair it, ...".
        throw StateFileError("the state file " + path + " is damaged: " + e.what() + advice);
    }
    return true;
}

// The old file stays untouched until the rename, so a failure before that point leaves the
// previous state readable. Two saves at once could finish in either order; StateKeeper runs them
// one at a time.
void save_state(Device& device, const std::string& directory) {
    std::string text;
    // Only the text is made inside with_state. The slow disk work below runs after it has
    // returned.
    device.with_state([&](DeviceState& state) { text = state_json(state).dump(1); });
    text += '\n';

    const std::string path = state_file_path(directory);
    // EEXIST is the normal case from the second save on. Only the last part of the path is
    // created, so a missing parent is an error. Mode 0700 keeps others out of a directory whose
    // file holds passwords.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        throw StateFileError(system_error("cannot create the state directory", directory),
                             StateFileError::Cause::CannotWrite);
    }
    // The temporary file lies beside its target because rename() cannot cross file systems.
    // mkstemp() replaces the six X in place, so afterwards `temp` is the real name that rename and
    // unlink need.
    std::string temp = directory + "/.state.json.XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        throw StateFileError(system_error("cannot write the state file", path),
                             StateFileError::Cause::CannotWrite);
    }
    // The data must be on disk before the rename. Otherwise a crash could leave the final name on
    // a file whose content never arrived.
    bool ok = write_all(fd, text) && ::fsync(fd) == 0;
    // Keeps the reason of the first failure, since close() and unlink() may overwrite errno before
    // the message is made.
    int saved_errno = errno;
    // close() runs even after a failed write, so the descriptor is not leaked. Its own error
    // counts only when nothing failed earlier.
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved_errno = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        saved_errno = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        // system_error() reads errno, so the kept reason is put back first.
        errno = saved_errno;
        throw StateFileError(system_error("cannot write the state file", path),
                             StateFileError::Cause::CannotWrite);
    }
    // The rename itself is durable once the directory is flushed.
    int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place here, so a directory that cannot be opened or flushed is
    // not reported as a failed save.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace mfpemu
