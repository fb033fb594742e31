// What sync and watch tell while they work: the progress line on a
// terminal (never through a pipe, never splitting a document's line), the
// status line of each watch pass with its time, and -q for errors only.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <regex>

#include "mfpbox_fixture.h"

namespace mfpbox::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

class SyncProgressTest : public MfpboxTest {
  protected:
    fs::path dir() const { return scratch_ / "scans"; }
    void add_plain(const std::string& name, std::uint32_t pages = 2) {
        mfpemu::Document doc = mfpemu::Document::named(name);
        doc.page_count = pages;
        doc.download_size = 5000;
        ASSERT_TRUE(emulator_.device().add_document(mfpemu::BoxKind::User, "10", doc));
    }
    std::vector<std::string> sync_args(std::vector<std::string> extra = {}) const {
        std::vector<std::string> args{"sync", "--type", "png"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"user/10", dir().string()});
        return args;
    }
};

TEST_F(SyncProgressTest, ATerminalShowsDocumentsBytesAndNeverASplitLine) {
    for (const char* name : {"one", "two", "three"}) add_plain(name);
    const RunResult r = run_on_terminal(on_device(sync_args({"--jobs", "2"})));
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_NE(r.out.find("\r0 of 3 documents  0 B"), std::string::npos) << r.out;
    // The last document's count shows before the line goes.
    EXPECT_NE(r.out.find("\r3 of 3 documents  "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("KiB"), std::string::npos) << r.out;
    // Every document line starts on a cleared line, and the progress line is
    // gone before the summary.
    for (const char* name : {"one", "two", "three"}) {
        const std::size_t at = r.out.find(std::string("new user/10 ") + name + ":");
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_EQ(r.out.compare(at - 4, 4, "\r\x1b[K"), 0) << name << "\n" << r.out;
    }
    const std::size_t summary = r.out.find("summary: 3 new, 0 skipped, 0 failed, 0 removed");
    ASSERT_NE(summary, std::string::npos) << r.out;
    EXPECT_EQ(r.out.compare(summary - 4, 4, "\r\x1b[K"), 0) << r.out;
    EXPECT_EQ(r.out.find("documents", summary), std::string::npos) << r.out;

    // Through pipes, and on a terminal with -q or --json: no progress.
    add_plain("four");
    const RunResult piped = run(sync_args());
    ASSERT_EQ(piped.exit_code, 0) << shown(piped);
    EXPECT_EQ(piped.err.find("documents"), std::string::npos) << piped.err;
    EXPECT_EQ(piped.out.find('\r'), std::string::npos) << piped.out;
    add_plain("five");
    for (const char* option : {"-q", "--json"}) {
        RunOptions o = on_device({option});
        const auto args = sync_args();
        o.args.insert(o.args.end(), args.begin(), args.end());
        const RunResult quiet = run_on_terminal(o);
        ASSERT_EQ(quiet.exit_code, 0) << shown(quiet);
        EXPECT_EQ(quiet.out.find(" documents  "), std::string::npos) << option << quiet.out;
    }
}

TEST_F(SyncProgressTest, QuietSaysOnlyWhatFailed) {
    add_plain("good", 1);
    add_plain("unlucky", 2);
    emulator_.arm_file(mfpemu::Misbehaviour::not_found().only_for("/download/3/unlucky_2.png"));
    std::vector<std::string> args{"-q"};
    for (const std::string& a : sync_args({"--jobs", "1"})) args.push_back(a);
    RunResult r = run(args);
    EXPECT_EQ(r.exit_code, 69) << shown(r);
    EXPECT_EQ(r.out.rfind("failed user/10 unlucky: get user/10 unlucky page 2", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;  // that line alone
    EXPECT_NE(r.err.find("1 document(s) failed"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir() / "good"));

    // Everything stored or skipped: nothing at all.
    r = run(args);
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(fs::exists(dir() / "unlucky"));
}

TEST_F(SyncProgressTest, WatchSaysEachPassWithItsTimeUnlessQuiet) {
    add_plain("memo", 1);
    RunOptions o =
        on_device({"watch", "--type", "png", "--interval", "0.2", "user/10", dir().string()});
    TerminalChild child(o);
    ASSERT_TRUE(child.wait_for("watch: pass 2: 0 new, 0 failed, next in 0.2 s", seconds(30)));
    child.send_signal(SIGTERM);
    RunResult r = child.finish(seconds(10));
    EXPECT_EQ(r.exit_code, 0) << shown(r);
    const std::regex pass_one(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d mfpbox: watch: pass 1: 1 new, 0 failed, )"
        R"(next in 0\.2 s)");
    EXPECT_TRUE(std::regex_search(r.out, pass_one)) << r.out;

    // -q: passes go by without a word.
    const std::size_t lists = emulator_.request_count();
    o.args.insert(o.args.begin(), "-q");
    TerminalChild quiet(o);
    ASSERT_TRUE(emulator_.wait_for_request(lists + 3, seconds(30)));
    quiet.send_signal(SIGTERM);
    r = quiet.finish(seconds(10));
    EXPECT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_EQ(r.out.find("watch: pass"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace mfpbox::testing
