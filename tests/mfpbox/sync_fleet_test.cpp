// Failures stay where they happen: a box that fails (a wrong box password,
// a box removed) is reported while the device's other boxes are synced, in
// sync (which then exits non-zero) and in watch (which tries the box again
// with back-off); box passwords per box with --box-password-file BOX=FILE.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>

#include "mfpbox_fixture.h"
#include "support/child_process.h"

namespace mfpbox::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using tarnwick::testing::ChildOptions;
using tarnwick::testing::ChildProcess;

// Fixture with one document in user/2, which needs a password, and one in user/10, which these
// tests sync without one. Which of the two names turns up under dir() tells which box a run got
// through.
class BoxFailureTest : public MfpboxTest {
  protected:
    // The base set-up comes first: add() only puts documents into boxes, so user/2 and user/10
    // must exist by then.
    void SetUp() override {
        MfpboxTest::SetUp();
        add(mfpemu::BoxKind::User, "2", "secret-scan");  // box 2 has the password "1234"
        add(mfpemu::BoxKind::User, "10", "open-scan");
    }
    // The ASSERT returns from this helper alone; the calling test is marked failed but runs on.
    void add(mfpemu::BoxKind kind, const std::string& box, const std::string& name) {
        mfpemu::Document doc = mfpemu::Document::named(name);
        doc.download_size = 2000;
        ASSERT_TRUE(emulator_.device().add_document(kind, box, doc));
    }
    fs::path dir() const { return scratch_ / "scans"; }
    // The bare document name is enough because the runs here use --type png, which stores a
    // document as a folder of pages.
    bool stored(const std::string& name) const { return fs::exists(dir() / name); }
    // Reads and drops lines up to and including the first one holding text, so calls must follow
    // the order of the child's output. The 30 seconds apply to each line, not to the whole search;
    // false means no further line came.
    static bool line_with(ChildProcess& child, const std::string& text) {
        for (;;) {
            const std::optional<std::string> line = child.read_line(seconds(30));
            if (!line) return false;
            if (line->find(text) != std::string::npos) return true;
        }
    }
};

TEST_F(BoxFailureTest, SyncStoresTheOtherBoxesAndExitsWithTheFailedBoxsCode) {
    const std::string right = write_file("right.pw", "1234\n");
    const std::string wrong = write_file("wrong.pw", "9999\n");
    // The last case gives both a common password file and one for the box: the box's own wins, and
    // user/0002 names the same box as user/2.
    const struct {
        const char* what;
        std::vector<std::string> options;
        int exit;
        bool secret_stored;
    } cases[] = {
        {"no box password", {}, 65, false},
        {"a wrong one for every box", {"--box-password-file", wrong}, 65, false},
        {"the right one for user/2 alone", {"--box-password-file", "user/2=" + right}, 0, true},
        {"per box over the common one",
         {"--box-password-file", wrong, "--box-password-file", "user/0002=" + right},
         0,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing is removed from the device, so each case can store both documents again. Without
        // emptying the folder, files of an earlier case would satisfy the checks of a later one.
        fs::remove_all(dir());
        std::vector<std::string> args = c.options;
        for (const char* a : {"sync", "--type", "png", "user/2", "user/10"}) args.push_back(a);
        args.push_back(dir().string());
        const RunResult r = run(args);
        EXPECT_EQ(r.exit_code, c.exit) << shown(r);
        EXPECT_TRUE(stored("open-scan")) << shown(r);
        EXPECT_EQ(stored("secret-scan"), c.secret_stored) << shown(r);
        if (c.exit != 0) {
            EXPECT_NE(r.out.find("failed user/2"), std::string::npos) << shown(r);
            EXPECT_NE(r.err.find("user/2"), std::string::npos) << shown(r);
        }
    }
}

// With no other box to succeed, the code is the same 65 as in the mixed runs above.
TEST_F(BoxFailureTest, SyncOfOnlyRefusedBoxesFailsAsBefore) {
    const RunResult r = run({"sync", "--type", "png", "user/2", dir().string()});
    EXPECT_EQ(r.exit_code, 65) << shown(r);
    EXPECT_FALSE(stored("secret-scan"));
}

// user/2 is removed while the watch runs: user/10 goes on every pass while
// user/2 is asked again only after its back-off, and stored once it is back.
TEST_F(BoxFailureTest, WatchBacksOffTheFailedBoxWhileTheOthersGoOn) {
    const std::string right = write_file("right.pw", "1234\n");
    ChildOptions o;
    o.argv = {MFPBOX_PATH,
              "-d",
              emulator_.address(),
              "--box-password-file",
              "user/2=" + right,
              "watch",
              "--type",
              "png",
              "--interval",
              "0.05",
              "user/2",
              "user/10",
              dir().string()};
    o.env = base_environment();
    ChildProcess child(o);
    // Waiting for the first store makes sure the watch has had user/2 working before the box goes
    // away.
    ASSERT_TRUE(line_with(child, "new user/2 secret-scan"));
    // Copied before the removal, so that the same box can be put back later.
    const mfpemu::Box box2 = *emulator_.device().box(mfpemu::BoxKind::User, "2");
    ASSERT_TRUE(emulator_.device().remove_box(mfpemu::BoxKind::User, "2"));
    ASSERT_TRUE(line_with(child, "failed user/2"));
    // Taken after the failure was reported, so the listings counted below belong to the back-off
    // period.
    const std::size_t from = emulator_.request_count();
    // Each document is added only after the one before it was reported, so every one needs a later
    // listing of user/10: at least ten in all.
    for (int i = 0; i < 10; ++i) {
        const std::string name = "later-" + std::to_string(i);
        add(mfpemu::BoxKind::User, "10", name);
        ASSERT_TRUE(line_with(child, "new user/10 " + name));
    }
    std::size_t listed2 = 0;
    std::size_t listed10 = 0;
    const auto requests = emulator_.requests();
    for (std::size_t i = from; i < requests.size(); ++i) {
        if (requests[i].method != "getDocList") continue;
        // Only two boxes are watched, so a listing that is not for box 2 is one for box 10.
        const bool two = requests[i].value("BoxNumber") == "2";
        (two ? listed2 : listed10)++;
    }
    // With 10 listings of user/10, user/2 may have had 3 (9 < 10) but not 4 (12).
    EXPECT_LT(listed2 * 3, listed10) << "user/2 " << listed2 << ", user/10 " << listed10;
    ASSERT_TRUE(emulator_.device().add_box(box2));
    // A name not used before, so its line below can only come from a store made after the box
    // returned.
    add(mfpemu::BoxKind::User, "2", "back-scan");
    ASSERT_TRUE(line_with(child, "new user/2 back-scan"));
    child.send_signal(SIGTERM);
    const std::optional<int> status = child.wait(seconds(5));
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << child.err();
    EXPECT_NE(child.err().find("trying user/2 again with back-off"), std::string::npos)
        << child.err();
    EXPECT_NE(child.err().find("user/2 answers again"), std::string::npos) << child.err();
}

// sync --fleet: each device of the file into its own folder; a device that
// is away fails alone, as does one whose box has no password here (back),
// and the run says so with the first code at the end.
class FleetFileTest : public BoxFailureTest {
  protected:
    std::string device_table(const std::string& name, const std::string& address,
                             const std::string& extra = "") const {
        // extra goes last, so its keys fall into this device's table, and the closing newline lets
        // several tables be joined into one file.
        return "[device." + name + "]\nhost = \"" + address +
               "\"\nboxes = [\"user/2\", \"user/10\"]\ntype = \"png\"\ndir = \"" +
               (scratch_ / name).string() + "\"\n" + extra + "\n";
    }
};

TEST_F(FleetFileTest, EachDeviceIntoItsFolderAndADeviceAwayFailsAlone) {
    mfpemu::Emulator second;
    mfpemu::seed_demo(second.device());
    mfpemu::Document doc = mfpemu::Document::named("second-scan");
    doc.download_size = 2000;
    ASSERT_TRUE(second.device().add_document(mfpemu::BoxKind::User, "10", doc));
    const std::string right = write_file("right.pw", "1234\n");
    // Each device tests one thing: front has the password and an unknown key, intervall, which is
    // reported without stopping the run; away points at a closed port; back lacks the password for
    // user/2 but still syncs user/10 and removes what it stored.
    const std::string fleet =
        write_file("fleet.toml",
                   device_table("front", emulator_.address(),
                                "box_password_file.\"user/2\" = \"" + right + "\"\nintervall = 5") +
                       device_table("away", "127.0.0.1:" + std::to_string(closed_port())) +
                       device_table("back", second.address(), "remove = true"));
    RunOptions o;
    o.args = {"--timeout", "5", "sync", "--fleet", fleet};
    const RunResult r = run_piped(o);
    // 69 comes from away, which stands before back in the file; the refused box of back alone
    // would give 65, as in the sync tests above.
    EXPECT_EQ(r.exit_code, 69) << shown(r);
    EXPECT_TRUE(fs::exists(scratch_ / "front" / "secret-scan")) << shown(r);
    EXPECT_TRUE(fs::exists(scratch_ / "front" / "open-scan")) << shown(r);
    EXPECT_TRUE(fs::exists(scratch_ / "back" / "second-scan")) << shown(r);
    EXPECT_FALSE(second.device().document(mfpemu::BoxKind::User, "10", "second-scan"));
    EXPECT_NE(r.err.find("device away"), std::string::npos) << shown(r);
    EXPECT_NE(r.err.find("2 of 3 device(s) failed (away, back)"), std::string::npos) << shown(r);
    EXPECT_NE(r.err.find("intervall"), std::string::npos) << shown(r);
    EXPECT_NE(r.err.find("interval"), std::string::npos) << shown(r);
}

TEST_F(FleetFileTest, FilesThatCannotRunAreRefusedBeforeAnyRequest) {
    // In the first case the second dir is written x/../a, so the clash with device a shows only
    // once the paths are resolved, not by comparing their text.
    const struct {
        const char* what;
        std::string file;
        const char* said;
    } cases[] = {
        {"two devices, one dir",
         device_table("a", emulator_.address()) + "[device.b]\nhost = \"" + emulator_.address() +
             "\"\nboxes = [\"user/10\"]\ndir = \"" + (scratch_ / "x" / ".." / "a").string() +
             "\"\n",
         "also the dir of device a"},
        {"no dir", "[device.a]\nhost = \"" + emulator_.address() + "\"\nboxes = [\"user/1\"]\n",
         "no dir"},
        {"a bad box",
         "[device.a]\nhost = \"" + emulator_.address() + "\"\nboxes = [\"usr/1\"]\ndir = \"" +
             (scratch_ / "a").string() + "\"\n",
         "bad box kind"},
        {"no device", "title = \"office\"\n", "names no device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // x has to exist for x/../a to resolve on the file system.
        fs::create_directories(scratch_ / "x");
        const std::string fleet = write_file("fleet.toml", c.file);
        RunOptions o;
        o.args = {"sync", "--fleet", fleet};
        const RunResult r = run_piped(o);
        EXPECT_EQ(r.exit_code, 64) << shown(r);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << shown(r);
        // The count runs on over all cases, and SetUp adds its documents directly to the device,
        // so a single request from any case shows here. In the first case device a is valid by
        // itself, yet it is not contacted either.
        EXPECT_EQ(emulator_.request_count(), 0u);
    }
}

}  // namespace
}  // namespace mfpbox::testing
