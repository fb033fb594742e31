// The state directory: users, boxes and documents survive a restart, and a
// damaged state file is refused with one line that names it.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mfpemu/emulator.h"
#include "mfpemu/state_file.h"
#include "soap_post.h"
#include "temp_dir.h"

namespace {

using mfpemu::Box;
using mfpemu::BoxKind;
using mfpemu::Device;
using mfpemu::Document;
using mfpemu::Emulator;
using mfpemu::EmulatorOptions;
using mfpemu::StateFileError;
using mfpemu_test::call;
using mfpemu_test::p;
using mfpemu_test::TempDir;

using mfpemu_test::kAccount;

// Opening a second emulator with the same directory is how these tests play a restart.
EmulatorOptions demo_in(const std::string& dir) {
    EmulatorOptions o;
    o.demo = true;
    o.state_directory = dir;
    return o;
}

// The box is private with password "pw", so a later request that reads it has to send that
// password.
std::string create_box_params(const char* number, const char* name) {
    return kAccount + p("BoxKind", "user_box") + p("BoxName", name) + p("BoxNameKana", "") +
           p("BoxNumber", number) + p("BoxOwnerID", "2") + p("SecurityOption", "private") +
           p("BoxPassword", "pw") + p("AutoDelete", "7") + p("DiskQuota", "500");
}

// Every field of the records, so that one left out of the file shows.
std::string describe(const Box& b) {
    // Joins the fields with bars so that two records compare as one string and a failed comparison
    // prints the values of both.
    return std::string(mfpemu::to_wire(b.kind)) + "|" + b.number + "|" + b.name + "|" +
           b.name_kana + "|" + b.owner_id + "|" + mfpemu::to_wire(b.security) + "|" + b.password +
           "|" + std::to_string(b.disk_quota) + "|" + std::to_string(b.preservation_period) + "|" +
           std::to_string(b.usage);
}

// Sizes are written as decimal text, so a value cut to fewer bits on its way through the file
// shows up as a different number.
std::string describe(const Document& d) {
    return d.name + "|" + std::to_string(d.page_count) + "|" + d.resolution + "|" +
           std::to_string(d.data_size) + "|" + d.save_date + "|" + d.page_size + "|" + d.color +
           "|" + d.fax_number + "|" + d.fax_name + "|" + d.ifax_info + "|" +
           std::to_string(d.download_size) + "|" + (d.rendered ? "rendered" : "generated");
}

// Turns the whole device into text: users, then each box followed by its documents, then the
// polling box. The order of the lists is part of the text, so a load that shuffled them would fail
// the comparison too.
std::string describe(Device& device) {
    std::string out;
    for (const mfpemu::User& u : device.users()) {
        out += "user " + u.id + "|" + u.login_name + "|" + u.name + "|" + u.name_kana + "|" +
               u.password + "\n";
    }
    for (const Box& b : device.boxes()) {
        out += "box " + describe(b) + "\n";
        for (const Document& d : device.documents(b.kind, b.number)) {
            out += "  doc " + describe(d) + "\n";
        }
    }
    // The polling box is asked for on its own, and its documents are reached by kind with an empty
    // number.
    mfpemu::PollingBox polling = device.polling_box();
    out += "polling " + polling.number + (polling.auto_delete ? " auto-delete\n" : "\n");
    for (const Document& d : device.documents(BoxKind::FaxPolling, "")) {
        out += "  doc " + describe(d) + "\n";
    }
    return out;
}

// A device whose every field differs from its default.
void seed_unusual(Device& device) {
    // Quotes and a two-byte UTF-8 character check that strings are escaped and restored unchanged.
    device.add_user(mfpemu::User{"7", "carol", "Carol \"C\" Example", "kyaroru", "s3cr\xC3\xA9t"});
    Box box;
    box.kind = BoxKind::Fax;
    // Leading zeros are part of the stored number. The document below is added under "42", so the
    // lookup has to match it to "0042" while the text itself is kept.
    box.number = "0042";
    box.name = "Faxes <in>";
    box.name_kana = "fakkusu";
    box.owner_id = "7";
    box.security = mfpemu::Security::Private;
    box.password = "pw";
    // The largest value of 32 unsigned bits; a signed 32-bit step in saving or loading would not
    // bring it back.
    box.disk_quota = 4294967295u;
    box.preservation_period = 9;
    box.usage = 123;
    // A fatal assertion in a helper leaves the helper and not the test, which is why callers wrap
    // this function in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(device.add_box(box));
    Document doc;
    doc.name = "scan \xE6\x97\xA5";
    doc.page_count = 3;
    doc.resolution = "200x100";
    doc.data_size = 99;
    doc.save_date = "2025-02-03T04:05:06";
    doc.page_size = "B5";
    doc.color = "mixed";
    doc.fax_number = "0123";
    doc.fax_name = "Branch";
    doc.ifax_info = "ifax";
    // Above the 32-bit range: cut to 32 bits, 5000000000 would come back as 705032704.
    doc.download_size = 5000000000ull;
    doc.rendered = true;
    ASSERT_TRUE(device.add_document(BoxKind::Fax, "42", doc));
    device.set_polling_box(mfpemu::PollingBox{"9", true});
    ASSERT_TRUE(device.add_document(BoxKind::FaxPolling, "", Document::named("polled")));
}

TEST(EmulatorState, ABoxCreatedThroughSoapIsThereAfterARestart) {
    TempDir dir;
    {
        // The inner block destroys this emulator before the second one opens the directory. The
        // test never calls save_state, so the changes made through SOAP have to reach the file by
        // the emulator's own doing.
        Emulator first(demo_in(dir.path()));
        auto created = call(first.endpoint(), "createBox", create_box_params("7", "Kept"));
        ASSERT_EQ(created.status, 200) << created.body;
        auto renamed =
            call(first.endpoint(), "modifyDocAttribute",
                 kAccount + p("BoxKind", "user_box") + p("BoxNumber", "1") + p("BoxPassword", "") +
                     p("OldDocumentName", "report") + p("DocumentName", "annual"));
        ASSERT_EQ(renamed.status, 200) << renamed.body;
        // A refused request changes nothing.
        auto refused = call(first.endpoint(), "createBox", create_box_params("7", "Again"));
        // Number 7 is taken by now. Had this request overwritten the box, its name would be
        // "Again" after the restart.
        ASSERT_EQ(refused.status, 500);
    }
    Emulator second(demo_in(dir.path()));
    auto box = second.device().box(BoxKind::User, "7");
    // Stops the test when the box is missing, since the lines below dereference the optional.
    ASSERT_TRUE(box);
    EXPECT_EQ(box->name, "Kept");
    EXPECT_EQ(box->password, "pw");
    EXPECT_EQ(box->disk_quota, 500u);
    EXPECT_TRUE(second.device().document(BoxKind::User, "1", "annual"));
    EXPECT_FALSE(second.device().document(BoxKind::User, "1", "report"));
    // The demonstration data was not seeded again over the kept state.
    EXPECT_EQ(second.device().users().size(), 3u);
    // The rename changed a document in place: "annual" is found, "report" is gone and the count is
    // still six.
    EXPECT_EQ(second.device().documents(BoxKind::User, "1").size(), 6u);

    // Reads the box through SOAP as well, with its password, so the restored data is checked from
    // the client's side and not just in the device.
    auto read =
        call(second.endpoint(), "getBoxAttribute",
             kAccount + p("BoxKind", "user_box") + p("BoxNumber", "7") + p("BoxPassword", "pw"));
    ASSERT_EQ(read.status, 200) << read.body;
    EXPECT_EQ(read.at("//BOX_INFO/BoxDetails/BoxName"), "Kept");
    // Its documents still download as rendered pages after the restart.
    EXPECT_TRUE(second.device().document(BoxKind::User, "1", "annual")->rendered);
}

// Saves one device and loads the file into a fresh one, without an emulator in between. A field
// that is not saved would keep its default in the loaded device and differ in the two
// descriptions.
TEST(EmulatorState, KeepsEveryAttributeOfUsersBoxesAndDocuments) {
    TempDir dir;
    Device original;
    ASSERT_NO_FATAL_FAILURE(seed_unusual(original));
    mfpemu::save_state(original, dir.path());

    Device loaded;
    ASSERT_TRUE(mfpemu::load_state(loaded, dir.path()));
    EXPECT_EQ(describe(loaded), describe(original));

    struct stat st {};
    ASSERT_EQ(::stat(mfpemu::state_file_path(dir.path()).c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file holds passwords";
}

TEST(EmulatorState, SavesOverTheOldFileAndIgnoresWhatACrashLeftBehind) {
    TempDir dir;
    Device device;
    // A directory without a state file is no error: load_state returns false, whereas a damaged
    // file makes it throw.
    EXPECT_FALSE(mfpemu::load_state(device, dir.path())) << "no state file yet";
    ASSERT_NO_FATAL_FAILURE(seed_unusual(device));
    mfpemu::save_state(device, dir.path());
    // A save cut short by a crash leaves a partial temporary file beside the
    // state file, never a partial state file.
    mfpemu_test::write_file(dir.file(".state.json.Ab12Cd"), "{\"format\": \"mfp-em");
    // Removing the box makes the second state differ from the first, so the comparison below fails
    // if the old file was still the one being read.
    ASSERT_TRUE(device.remove_box(BoxKind::Fax, "42"));
    mfpemu::save_state(device, dir.path());

    Device loaded;
    ASSERT_TRUE(mfpemu::load_state(loaded, dir.path()));
    EXPECT_EQ(describe(loaded), describe(device));
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++files;
    }
    // The leftover is neither read nor deleted. A third entry would be a temporary file that one
    // of the two saves failed to rename or remove.
    EXPECT_EQ(files, 2u) << "the state file and the crash's leftover, no temporary of its own";
}

TEST(EmulatorState, ADamagedStateFileGivesOneLineNamingIt) {
    TempDir dir;
    Device good;
    mfpemu::seed_demo(good);
    mfpemu::save_state(good, dir.path());
    const std::string path = mfpemu::state_file_path(dir.path());
    const std::string whole = mfpemu_test::read_file(path);
    // Returns the good text with the first occurrence of from replaced. If from is not found the
    // test fails, so a change in the file's format cannot quietly turn a case into an undamaged
    // file.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = whole;
        auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        const char* says;  // part of the message
    };
    // Covers broken JSON, valid JSON of the wrong shape and single bad values. For a bad value the
    // message must point at its place: renaming "scan0002" to "scan0001" makes two documents of
    // one name, and the second, documents[1], is the one reported.
    const Case cases[] = {
        {"cut in half", whole.substr(0, whole.size() / 2), "parse error"},
        {"cut after one byte", whole.substr(0, 1), "parse error"},
        {"empty", "", "parse error"},
        {"not this program's", "{\"boxes\": []}", "the file is no mfp-emulator state"},
        {"no object", "[1, 2]", "the file is not an object"},
        {"a later version", with("\"version\": 1", "\"version\": 2"), "version"},
        {"a number as text", with("\"disk_quota\": 100000", "\"disk_quota\": \"many\""),
         "boxes[0].disk_quota"},
        {"a negative number", with("\"page_count\": 12", "\"page_count\": -12"), "page_count"},
        {"a box kind unknown", with("\"kind\": \"fax_box\"", "\"kind\": \"fax_polling_box\""),
         "kind"},
        {"a document twice", with("\"name\": \"scan0002\"", "\"name\": \"scan0001\""),
         "documents[1]"},
        {"a member missing", with("\"login_name\": \"bob\",", ""), "users[2].login_name"},
    };
    // Each case rewrites the same file and loads it into a new device, so nothing carries over
    // from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mfpemu_test::write_file(path, c.text);
        Device device;
        try {
            mfpemu::load_state(device, dir.path());
            ADD_FAILURE() << "loaded";
        } catch (const StateFileError& e) {
            std::string message = e.what();
            // The message has to name the file, give the reason and fit on one line, so that it
            // can be printed as it is.
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
    // The emulator refuses to start on it rather than run with part of it.
    mfpemu_test::write_file(path, whole.substr(0, whole.size() - 3));
    // Without its last three bytes the JSON is incomplete, and the exception has to come out of
    // the constructor.
    EXPECT_THROW(Emulator emu(demo_in(dir.path())), StateFileError);
}

// The parent of the wanted directory is a plain file, so creating it fails whatever rights the
// test runs with, even as root.
TEST(EmulatorState, AStateDirectoryThatCannotBeMadeFailsAtStart) {
    TempDir dir;
    mfpemu_test::write_file(dir.file("plain"), "a file, not a directory");
    try {
        Emulator emu(demo_in(dir.file("plain") + "/state"));
        ADD_FAILURE() << "started";
    } catch (const StateFileError& e) {
        // The message must name the directory that was asked for.
        EXPECT_NE(std::string(e.what()).find(dir.file("plain") + "/state"), std::string::npos)
            << e.what();
    }
}

TEST(EmulatorState, SeedsLargeListsOnlyIntoANewState) {
    TempDir dir;
    EmulatorOptions o = demo_in(dir.path());
    o.bulk_users = 30;
    o.bulk_documents = 1200;
    {
        Emulator first(o);
        // Three demonstration users plus the 30 of bulk_users; the last one's number is padded to
        // four digits.
        EXPECT_EQ(first.device().users().size(), 33u);
        EXPECT_EQ(first.device().users().back().login_name, "user0030");
        auto docs = first.device().documents(BoxKind::User, mfpemu::kBulkBoxNumber);
        ASSERT_EQ(docs.size(), 1200u);
        EXPECT_EQ(docs.front().name, "doc0001");
        EXPECT_FALSE(docs.front().rendered) << "generated documents keep the filler bytes";
        // A change made in process is kept once saved.
        Box extra;
        // The kind is left at its default. The lookup after the restart finds the box under
        // BoxKind::User, so that default matters here.
        extra.number = "55";
        ASSERT_TRUE(first.device().add_box(extra));
        first.save_state();
    }
    // Starts with the same bulk options on a directory that already holds a state. Seeding 30
    // users again would give 63 instead of 33.
    Emulator second(o);
    EXPECT_EQ(second.device().users().size(), 33u);
    EXPECT_EQ(second.device().documents(BoxKind::User, mfpemu::kBulkBoxNumber).size(), 1200u);
    EXPECT_TRUE(second.device().box(BoxKind::User, "55"));
}

}  // namespace
