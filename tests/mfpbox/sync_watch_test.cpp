// mfpbox watch: passes again and again, backs off while the device is busy,
// slow or gone and comes back with it, ends on SIGTERM (0) and SIGINT (130)
// with the running transfer cancelled on the device, and stops at once on
// a refusal that no retry can mend.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>

#include "mfpbox_fixture.h"
#include "support/child_process.h"

namespace mfpbox::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using tarnwick::testing::ChildOptions;
using tarnwick::testing::ChildProcess;

// Moves on one character after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa". The tests use it to check that a message was logged exactly once, which a plain find
// cannot show.
std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class WatchTest : public MfpboxTest {
  protected:
    // Options in `extra` go before the word watch, where the program takes its global ones such as
    // --timeout. The 0.2 s interval keeps passes close together, so a test soon sees a document it
    // adds while the child runs.
    ChildOptions watch(const std::string& address, std::vector<std::string> extra = {}) const {
        ChildOptions o;
        o.argv = {MFPBOX_PATH, "-d", address};
        o.argv.insert(o.argv.end(), extra.begin(), extra.end());
        for (const char* a : {"watch", "--type", "png", "--interval", "0.2", "user/10"}) {
            o.argv.push_back(a);
        }
        o.argv.push_back(dir().string());
        o.env = base_environment();
        return o;
    }
    fs::path dir() const { return scratch_ / "scans"; }
    // Takes the emulator as an argument because one test runs its own instead of the fixture's. A
    // failed ASSERT here leaves only this helper, and the calling test runs on.
    void add(mfpemu::Emulator& emu, const std::string& name) {
        mfpemu::Document doc = mfpemu::Document::named(name);
        doc.download_size = 2000;
        ASSERT_TRUE(emu.device().add_document(mfpemu::BoxKind::User, "10", doc));
    }
    // Reads output lines until one holds `text`.
    static bool line_with(ChildProcess& child, const std::string& text) {
        for (;;) {
            // The 30 s apply to each line anew, not to the whole search. Lines passed over are
            // gone, so callers must ask for texts in the order they are printed.
            const std::optional<std::string> line = child.read_line(seconds(30));
            if (!line) return false;
            if (line->find(text) != std::string::npos) return true;
        }
    }
    // Ends the watch with SIGTERM: exit 0 and no temporary left.
    void terminate(ChildProcess& child) {
        child.send_signal(SIGTERM);
        const std::optional<int> status = child.wait(seconds(5));
        ASSERT_TRUE(status) << "still running 5 s after SIGTERM";
        EXPECT_EQ(*status, 0) << child.err();
        // Throws if the folder does not exist, so callers first wait until a document has been
        // stored.
        for (const auto& e : fs::directory_iterator(dir())) {
            EXPECT_NE(e.path().filename().string().rfind(".mfpbox-tmp-", 0), 0u) << e.path();
        }
    }
};

TEST_F(WatchTest, BusyAndSlowDevicesAreRetriedAndLoggedOncePerOutage) {
    struct Case {
        const char* what;
        mfpemu::Misbehaviour trouble;
        const char* logged;
    } cases[] = {
        {"busy", mfpemu::Misbehaviour::unavailable(), "busy"},
        {"slow", mfpemu::Misbehaviour::delayed(seconds(3)), "did not answer in time"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops what an earlier case left armed, so that pending() below speaks of this case
        // alone.
        emulator_.misbehaviours().clear();
        // The 0.5 s timeout must stay well below the 3 s delay of the slow case, or those answers
        // would arrive in time and no outage would be seen.
        ChildProcess child(watch(emulator_.address(), {"--timeout", "0.5"}));
        add(emulator_, std::string("first-") + c.what);
        ASSERT_TRUE(line_with(child, std::string("new user/10 first-") + c.what));
        // Four passes in a row meet the trouble, then the device is fine.
        emulator_.arm(c.trouble.only_for("getDocList"), 4);
        add(emulator_, std::string("after-") + c.what);
        ASSERT_TRUE(line_with(child, std::string("new user/10 after-") + c.what));
        // All four armed answers were used up, so the single message counted below stands for four
        // failed passes.
        EXPECT_EQ(emulator_.misbehaviours().pending(), 0);
        terminate(child);
        EXPECT_EQ(occurrences(child.err(), "trying again with back-off"), 1u) << child.err();
        EXPECT_NE(child.err().find(c.logged), std::string::npos) << child.err();
        EXPECT_EQ(occurrences(child.err(), "the device answers again"), 1u) << child.err();
        ++n;
    }
    EXPECT_EQ(n, 2);
}

// The longest spacing of the device's listings from request `from` on, up
// to the first download after them.
milliseconds longest_gap(const mfpemu::Emulator& emu, std::size_t from) {
    const auto all = emu.requests();
    milliseconds longest{0};
    std::optional<std::chrono::steady_clock::time_point> before;
    for (std::size_t i = from; i < all.size() && all[i].method != "download"; ++i) {
        if (all[i].method != "getDocList") continue;
        if (before) {
            longest = std::max(
                longest, std::chrono::duration_cast<milliseconds>(all[i].received_at - *before));
        }
        before = all[i].received_at;
    }
    return longest;
}

// While the device stays busy the waits grow (from the interval, 50 ms,
// doubling: the fifth at least 400 ms); once it answered again, the next
// outage starts from the first wait (a back-off that kept its bound would
// wait 800 ms and more).
TEST_F(WatchTest, BackOffGrowsThroughAnOutageAndStartsOverAfterIt) {
    ChildOptions o = watch(emulator_.address());
    for (std::size_t i = 0; i + 1 < o.argv.size(); ++i) {
        if (o.argv[i] == "--interval") o.argv[i + 1] = "0.05";
    }
    ChildProcess child(o);
    add(emulator_, "first");
    ASSERT_TRUE(line_with(child, "new user/10 first"));
    const std::size_t outage = emulator_.request_count();
    emulator_.arm(mfpemu::Misbehaviour::unavailable().only_for("getDocList"), 5);
    add(emulator_, "second");
    ASSERT_TRUE(line_with(child, "new user/10 second"));
    const std::size_t again = emulator_.request_count();
    emulator_.arm(mfpemu::Misbehaviour::unavailable().only_for("getDocList"), 2);
    add(emulator_, "third");
    ASSERT_TRUE(line_with(child, "new user/10 third"));
    terminate(child);
    EXPECT_GE(longest_gap(emulator_, outage), milliseconds(400));
    EXPECT_LT(longest_gap(emulator_, again), milliseconds(400));
    EXPECT_EQ(occurrences(child.err(), "the device answers again"), 2u) << child.err();
}

// watch --remove keeps the device's copy of a document whose stored file
// is gone, and says so once, not on every pass.
TEST_F(WatchTest, AKeptDocumentIsSaidOnce) {
    add(emulator_, "filed-away");
    const RunResult stored = run({"sync", "--type", "png", "user/10", dir().string()});
    ASSERT_EQ(stored.exit_code, 0) << shown(stored);
    fs::remove_all(dir() / "filed-away");
    ChildOptions o = watch(emulator_.address());
    o.argv.insert(o.argv.end() - 2, "--remove");
    ChildProcess removing(o);
    ASSERT_TRUE(line_with(removing, "kept on the device: " + (dir() / "filed-away").string() +
                                        " is gone; --refetch stores it again"));
    // Passes go on (a later document is stored and removed), and say
    // nothing more of it.
    add(emulator_, "later");
    std::string after;
    for (;;) {
        const std::optional<std::string> line = removing.read_line(seconds(30));
        ASSERT_TRUE(line) << after;
        after += *line + "\n";
        if (line->find("new user/10 later") != std::string::npos) break;
    }
    terminate(removing);
    after += removing.out();
    EXPECT_EQ(occurrences(after, "kept on the device"), 0u) << after;
    EXPECT_TRUE(emulator_.device().document(mfpemu::BoxKind::User, "10", "filed-away"));
}

TEST_F(WatchTest, ADeviceThatGoesAwayIsWaitedForUntilItComesBack) {
    // Held by pointer because the test has to destroy this emulator while the watch is still
    // running.
    auto away = std::make_unique<mfpemu::Emulator>();
    // Kept for the second emulator: the child knows only the address it was started with.
    const int port = away->port();
    mfpemu::seed_demo(away->device());
    ChildProcess child(watch(away->address()));
    add(*away, "before");
    ASSERT_TRUE(line_with(child, "new user/10 before"));
    away.reset();  // connections refused from now on
    // Without this wait the device could be back before a pass noticed it was gone, and nothing
    // would be logged.
    ASSERT_TRUE(child.read_until(
        [](const ChildProcess& c) {
            return c.err().find("trying again with back-off") != std::string::npos;
        },
        seconds(30)));
    mfpemu::Emulator back(mfpemu::EmulatorOptions("127.0.0.1", port));
    mfpemu::seed_demo(back.device());
    add(back, "after");
    ASSERT_TRUE(line_with(child, "new user/10 after"));
    terminate(child);
    EXPECT_EQ(occurrences(child.err(), "trying again with back-off"), 1u) << child.err();
    EXPECT_NE(child.err().find("cannot be reached"), std::string::npos) << child.err();
}

TEST_F(WatchTest, AWrongPasswordEndsItAtOnce) {
    emulator_.device().set_login_required(true);
    ChildOptions o = watch(emulator_.address(), {"-u", "alice", "--password-stdin"});
    o.stdin_text = "wrong\n";
    ChildProcess child(o);
    const std::optional<int> status = child.wait(seconds(20));
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 65) << child.err();
    // Exactly one request shows that the refused login was not tried again.
    EXPECT_EQ(emulator_.request_count(), 1u);
}

TEST_F(WatchTest, SignalsDuringATransferCancelItOnTheDevice) {
    emulator_.device().set_job_script({"running"});  // the file is never ready
    add(emulator_, "held");
    const struct {
        int signal;
        int exit;
    } cases[] = {{SIGTERM, 0}, {SIGINT, 130}};
    // Number of the job the current run starts: 1 for SIGTERM, 2 for SIGINT. This holds because
    // each run starts one download before its signal, and the document, never stored, is still
    // there for the second.
    std::uint32_t job = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        // Taken before the child starts, so the loop skips earlier runs: after 5 requests it
        // begins with the 6th.
        const std::size_t from = emulator_.request_count();
        ChildProcess child(watch(emulator_.address()));
        for (std::size_t n = from + 1;; ++n) {
            const auto record = emulator_.wait_for_request(n, seconds(20));
            ASSERT_TRUE(record);
            // A status poll means the device has already created the job, so the signal lands in
            // mid-transfer.
            if (record->method == "getDownloadStatus") break;
        }
        ++job;
        child.send_signal(c.signal);
        const std::optional<int> status = child.wait(seconds(5));
        ASSERT_TRUE(status) << "still running 5 s after the signal";
        EXPECT_EQ(*status, c.exit) << child.err();
        // Asks the device itself, since the exit status alone would not show that the cancel
        // reached it.
        const auto ended = emulator_.device().download_job(job);
        ASSERT_TRUE(ended);
        EXPECT_TRUE(ended->ended);
        EXPECT_EQ(ended->job_result, "cancel");
        for (const auto& e : fs::recursive_directory_iterator(dir())) {
            EXPECT_NE(e.path().filename().string().rfind(".mfpbox-tmp-", 0), 0u) << e.path();
        }
    }
}

}  // namespace
}  // namespace mfpbox::testing
