/*
 * Gives callers a thread-safe front to one DeviceState, which holds the settings, users, boxes,
 * documents and download jobs. Methods that touch the state hold mutex_ while they do so and hand
 * out copies, so a returned value stays usable after the lock is gone but does not follow later
 * changes. Box and document calls first turn kind and number text into a key, then look the key
 * up. Code that needs several steps as one unit goes through with_state, which lends out the state
 * itself under the same lock.
 */
#include "mfpemu/device.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <utility>

#include "box_access.h"
#include "device_error.h"
#include "device_state.h"
#include "generated_files.h"

namespace mfpemu {

// state_ is set here and stays non-null for the device's life; the methods dereference it without
// a check.
Device::Device() : state_(std::make_unique<DeviceState>()) {}
// Defined here because unique_ptr needs the complete DeviceState type to delete it.
Device::~Device() = default;

void Device::set_login_required(bool on) {
    Lock lock(mutex_);
    state_->settings.login_required = on;
}

bool Device::login_required() const {
    Lock lock(mutex_);
    return state_->settings.login_required;
}

void Device::set_soap_namespace(std::string ns) {
    Lock lock(mutex_);
    state_->settings.soap_namespace = std::move(ns);
}

std::string Device::soap_namespace() const {
    Lock lock(mutex_);
    return state_->settings.soap_namespace;
}

// The texts are the ones default_answer_style() reads. Literal leaves the switch and shares the
// final return, which also covers a value outside the enum.
const char* to_text(AnswerStyle style) {
    switch (style) {
        case AnswerStyle::Encoded:
            return "encoded";
        case AnswerStyle::Pieces:
            return "pieces";
        case AnswerStyle::Literal:
            break;
    }
    return "literal";
}

// The match is exact and case-sensitive: "encoded" gives Encoded, while "Encoded", an unknown word
// or an unset variable gives Literal without any error.
AnswerStyle default_answer_style() {
    const char* named = std::getenv("MFP_EMULATOR_ANSWER_STYLE");
    const std::string text = named != nullptr ? named : "";
    if (text == "encoded") return AnswerStyle::Encoded;
    if (text == "pieces") return AnswerStyle::Pieces;
    return AnswerStyle::Literal;
}

void Device::set_answer_style(AnswerStyle style) {
    Lock lock(mutex_);
    state_->settings.answer_style = style;
}

AnswerStyle Device::answer_style() const {
    Lock lock(mutex_);
    return state_->settings.answer_style;
}

// Only the limit changes here; boxes already stored above a lowered maximum are not removed.
void Device::set_max_box_number(std::uint32_t max) {
    Lock lock(mutex_);
    state_->settings.max_box_number = max;
}

std::uint32_t Device::max_box_number() const {
    Lock lock(mutex_);
    return state_->settings.max_box_number;
}

void Device::add_user(User user) {
    Lock lock(mutex_);
    state_->users.add(std::move(user));
}

std::vector<User> Device::users() const {
    Lock lock(mutex_);
    return state_->users.all();
}

// Kept beside the user list, which this call leaves as it is.
void Device::set_reported_user_count(std::optional<std::uint32_t> count) {
    Lock lock(mutex_);
    state_->users.reported_count = count;
}

bool Device::add_box(Box box) {
    // The polling box always exists and has its own setter, so it cannot be added as a numbered
    // box.
    if (box.kind == BoxKind::FaxPolling) return false;
    Lock lock(mutex_);
    auto value = parse_box_number(box.number);
    // The number must lie between 1 and the current maximum; 0 is the polling box's key value.
    if (!value || *value == 0 || *value > state_->settings.max_box_number) return false;
    // The text keeps its leading zeros while the key holds the value: " 0005 " is stored as "0005"
    // under key 5, so adding "5" of the same kind afterwards returns false.
    box.number = trim_blanks(box.number);
    return state_->boxes.insert(BoxKey{box.kind, *value}, std::move(box));
}

std::optional<Box> Device::box(BoxKind kind, const std::string& number) const {
    if (kind == BoxKind::FaxPolling) return std::nullopt;
    Lock lock(mutex_);
    auto key = DeviceState::key_of(kind, number);
    if (!key) return std::nullopt;
    const Box* b = state_->boxes.find(*key);
    if (!b) return std::nullopt;
    return *b;
}

// Takes no lock of its own, as each inner call locks for itself. User boxes come first, then fax
// boxes, and another thread may change the boxes between the two calls.
std::vector<Box> Device::boxes() const {
    std::vector<Box> out = boxes(BoxKind::User);
    for (Box& b : boxes(BoxKind::Fax)) out.push_back(std::move(b));
    return out;
}

std::vector<Box> Device::boxes(BoxKind kind) const {
    Lock lock(mutex_);
    std::vector<Box> out;
    for (const Box* b : state_->boxes.list(kind)) out.push_back(*b);
    return out;
}

bool Device::remove_box(BoxKind kind, const std::string& number) {
    if (kind == BoxKind::FaxPolling) return false;
    Lock lock(mutex_);
    auto key = DeviceState::key_of(kind, number);
    if (!key || !state_->boxes.erase(*key)) return false;
    // Documents are kept by box key, apart from the box. Left behind, they would turn up in a
    // later box with the same kind and number.
    state_->documents.take_all(*key);
    return true;
}

PollingBox Device::polling_box() const {
    Lock lock(mutex_);
    return state_->boxes.polling();
}

void Device::set_polling_box(PollingBox box) {
    Lock lock(mutex_);
    state_->boxes.polling() = std::move(box);
}

bool Device::add_document(BoxKind kind, const std::string& number, Document doc) {
    Lock lock(mutex_);
    auto key = DeviceState::key_of(kind, number);
    if (!key || !state_->exists(*key)) return false;
    return state_->documents.add(*key, std::move(doc));
}

// All or nothing: the batch is built aside and stored only when no name clashes, so a false return
// leaves the box unchanged. A count of 0 succeeds and adds nothing.
bool Device::add_documents(BoxKind kind, const std::string& number, std::size_t count,
                           const std::string& prefix) {
    Lock lock(mutex_);
    auto key = DeviceState::key_of(kind, number);
    if (!key || !state_->exists(*key)) return false;
    std::vector<Document> made;
    made.reserve(count);
    std::unordered_set<std::string> taken;
    // Starts with the names already in the box, so the insert below catches a clash with them.
    for (const Document& d : state_->documents.list(*key)) taken.insert(d.name);
    static const char* const kColors[] = {"color", "grayscale", "monochrome", "mixed"};
    for (std::size_t i = 1; i <= count; ++i) {
        char digits[32];
        // Four digits are a minimum width: 7 gives "0007" and 10000 gives "10000", so names within
        // one batch always differ.
        std::snprintf(digits, sizeof digits, "%04zu", i);
        Document d;
        d.name = prefix + digits;
        if (!taken.insert(d.name).second) return false;
        // The values depend on i alone, so the same call makes the same documents again. Pages run
        // from 1 to 20: i = 1 gives 2 pages and 2048 bytes, i = 20 gives 1 page.
        d.page_count = static_cast<std::uint32_t>(1 + i % 20);
        d.data_size = static_cast<std::uint32_t>(1024 * (1 + i % 97));
        char date[32];
        // The day stays within 1 to 28, the hour below 24 and the minute below 60: i = 30 gives
        // day 3, 06:30.
        std::snprintf(date, sizeof date, "2024-01-%02zuT%02zu:%02zu:00", 1 + i % 28, i % 24,
                      i % 60);
        d.save_date = date;
        d.color = kColors[i % 4];
        if (kind != BoxKind::User) {
            // The suffix stays between 1000 and 9999, so the numbers all have the same length.
            d.fax_number = "0312345" + std::to_string(1000 + i % 9000);
            d.fax_name = "Sender " + std::to_string(i % 100);
        }
        made.push_back(std::move(d));
    }
    // The names were checked under this same lock, so no other thread can have added one of them
    // since.
    state_->documents.append_new(*key, std::move(made));
    return true;
}

std::vector<Document> Device::documents(BoxKind kind, const std::string& number) const {
    Lock lock(mutex_);
    auto key = DeviceState::key_of(kind, number);
    // A bad number or a missing box gives the same empty list as a box without documents.
    if (!key || !state_->exists(*key)) return {};
    return state_->documents.list(*key);
}

std::optional<Document> Device::document(BoxKind kind, const std::string& number,
                                         const std::string& name) const {
    Lock lock(mutex_);
    auto key = DeviceState::key_of(kind, number);
    if (!key) return std::nullopt;
    const Document* d = state_->documents.find(*key, name);
    if (!d) return std::nullopt;
    return *d;
}

void Device::set_download_size(std::uint64_t bytes) {
    Lock lock(mutex_);
    state_->settings.download_size = bytes;
}

std::uint64_t Device::download_size() const {
    Lock lock(mutex_);
    return state_->settings.download_size;
}

void Device::set_download_start_status(std::string status) {
    Lock lock(mutex_);
    state_->settings.start_status = std::move(status);
}

void Device::set_job_script(std::vector<std::string> statuses) {
    Lock lock(mutex_);
    state_->settings.job_script = std::move(statuses);
}

void Device::set_prepare_time(std::chrono::milliseconds time) {
    Lock lock(mutex_);
    state_->settings.prepare_time = time;
}

std::vector<DownloadJob> Device::download_jobs() const {
    Lock lock(mutex_);
    return state_->jobs.all();
}

std::optional<DownloadJob> Device::download_job(std::uint32_t id) const {
    Lock lock(mutex_);
    const DownloadJob* job = state_->jobs.find(id);
    if (!job) return std::nullopt;
    return *job;
}

void Device::set_thumbnail_style(ThumbnailStyle style) {
    Lock lock(mutex_);
    state_->settings.thumbnail = std::move(style);
}

ThumbnailStyle Device::thumbnail_style() const {
    Lock lock(mutex_);
    return state_->settings.thumbnail;
}

// The image is made while the lock is held, so other calls on the device wait for it. A bad
// number, a missing box or a missing document also gives nullopt; exceptions other than
// DeviceError reach the caller.
std::optional<std::string> Device::thumbnail_image(BoxKind kind, const std::string& number,
                                                   const std::string& name) const {
    Lock lock(mutex_);
    auto key = DeviceState::key_of(kind, number);
    if (!key || !state_->exists(*key)) return std::nullopt;
    const Document* doc = state_->documents.find(*key, name);
    if (!doc) return std::nullopt;
    try {
        return thumbnail_file(*state_, *key, display_number(*state_, *key), *doc).bytes();
    } catch (const DeviceError&) {
        return std::nullopt;  // the picture could not be made
    }
}

// Assigns a fresh state over the old object, so settings return to their defaults together with
// the users, boxes, documents and jobs, in one step for other threads.
void Device::reset() {
    Lock lock(mutex_);
    *state_ = DeviceState{};
}

// `f` must not call this device's locking methods, as mutex_ is already held and the call would
// block forever, nor keep the reference after it returns. If it throws, the lock is released but
// changes already made remain.
void Device::with_state(const std::function<void(DeviceState&)>& f) {
    Lock lock(mutex_);
    f(*state_);
}

}  // namespace mfpemu
