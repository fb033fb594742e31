// The mfp-emulator program, run as a child process: its help, its usage
// errors, the "listening on" line, the large seeds and the state directory.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "mfpemu/state_file.h"
#include "raw_connection.h"
#include "soap_post.h"
#include "support/child_process.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;
using mfpemu_test::call;
using mfpemu_test::p;
using tarnwick::testing::ChildProcess;
using tarnwick::testing::run_program;

const std::string kProgram = MFP_EMULATOR_PROGRAM;
using mfpemu_test::kAccount;

// Takes args by value, so putting the program's path in front leaves the caller's list alone:
// {"--help"} becomes {kProgram, "--help"}.
std::vector<std::string> program(std::vector<std::string> args) {
    args.insert(args.begin(), kProgram);
    return args;
}

// Counts newline characters, so an unfinished last line is not counted: "a\nb" gives 1.
std::size_t lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The program serving until the test ends it; --seconds bounds it in any case.
class RunningEmulator {
  public:
    explicit RunningEmulator(std::vector<std::string> args) {
        args.push_back("--seconds");
        args.push_back("120");
        child_ = std::make_unique<ChildProcess>(program(args));
        first_line_ = child_->read_line(30s).value_or("");
        std::smatch m;
        static const std::regex kListening("listening on ((?:127\\.0\\.0\\.1|\\[::1\\]):[0-9]+)");
        if (std::regex_match(first_line_, m, kListening)) address_ = m[1];
    }
    const std::string& first_line() const { return first_line_; }
    // "127.0.0.1:PORT" or "[::1]:PORT" as the first line said; empty when it
    // said something else.
    const std::string& address() const { return address_; }
    std::string endpoint() const { return "http://" + address_ + "/SOAP/BoxService"; }
    // Ends it with SIGTERM; its exit status.
    std::optional<int> stop() {
        child_->send_signal(SIGTERM);
        return child_->wait(30s);
    }
    ChildProcess& child() { return *child_; }

  private:
    std::unique_ptr<ChildProcess> child_;
    std::string first_line_;
    std::string address_;
};

TEST(EmulatorProgram, HelpListsTheOptionsTheDemonstrationDataAndTheLogin) {
    auto run = run_program(program({"--help"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const char* text :
         {"--host", "--port", "--listen", "--seconds", "--login", "--namespace", "--state",
          "--users", "--documents", "--prepare-ms", "--help", "user box 1 \"General\"",
          "password 1234", "report (12 pages)", "fax box 1 \"Incoming\"",
          "polling box: poll0001 (1 page)", "admin / admin", "Exit status"}) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
    }
    EXPECT_NE(run.out.find("--answer-style STYLE"), std::string::npos) << run.out;
}

TEST(EmulatorProgram, BadUsageGivesOneLinePointingAtHelp) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--port", "http"},
        {"--port", "70000"},
        {"--users", "-1"},
        {"--documents"},
        {"--state", ""},
        {"--login=yes"},
        {"stray"},
        {"--seconds", "1x"},
        {"--host", "0.0.0.0"},
        {"--host", "localhost"},
        {"--answer-style", "soap"},
        {"--answer-style"},
        {"--listen", "[::1"},
        {"--listen", "::2"},
        {"--listen", "[::1]:99999"},
        {"--listen", "[::1]x"},
        {"--listen", "10.0.0.1"},
        {"--listen", "[127.0.0.1]"},
        {"--listen", "127.0.0.1:"},
        {"--listen", "::1", "--port", "5"},
        {"--listen", "::1", "--host", "127.0.0.1"},
        {"--prepare-ms", "-5"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        auto run = run_program(program(args));
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(lines(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find("mfp-emulator --help"), std::string::npos) << run.err;
    }
}

TEST(EmulatorProgram, SaysWhereItListensFirstAndSeedsLargeLists) {
    // Port 0 lets the system pick a free port, which is then known only from the first line. It
    // also exercises the --name=value form beside the two-argument one.
    RunningEmulator emu({"--users", "40", "--documents", "25", "--port=0"});
    ASSERT_NE(emu.address(), "") << "first line: " << emu.first_line();

    auto users = call(emu.endpoint(), "getUserList", kAccount);
    ASSERT_EQ(users.status, 200) << users.body;
    // The 40 seeded users come on top of the 3 of the demonstration data.
    EXPECT_EQ(users.at("//USER_INFO_LIST/UserCount"), "43");
    // The documents asked for with --documents are expected in user box 100.
    auto docs =
        call(emu.endpoint(), "getDocList",
             kAccount + p("BoxKind", "user_box") + p("BoxNumber", "100") + p("BoxPassword", ""));
    ASSERT_EQ(docs.status, 200) << docs.body;
    EXPECT_EQ(docs.at("//DOC_INFO_LIST/DocumentCount"), "25");
    EXPECT_EQ(emu.stop(), 0);
    EXPECT_EQ(emu.child().out(), "") << "nothing after the first line";
}

// Without the option the first poll of a job answers "finish".
TEST(EmulatorProgram, PrepareMsKeepsEachJobRunning) {
    RunningEmulator emu({"--documents", "1", "--prepare-ms", "3600000", "--port=0"});
    ASSERT_NE(emu.address(), "") << "first line: " << emu.first_line();
    auto started = call(emu.endpoint(), "download",
                        kAccount + p("DownloadType", "download") + p("BoxKind", "user_box") +
                            p("BoxNumber", "100") + p("BoxPassword", "") + p("ImageType", "PNG") +
                            p("DocumentName", "doc0001") + p("PageNo", "1"));
    ASSERT_EQ(started.status, 200) << started.body;
    auto polled = call(emu.endpoint(), "getDownloadStatus",
                       kAccount + p("JobID", started.at("//DOWNLOAD_STATUS/JobInfo/JobID")));
    ASSERT_EQ(polled.status, 200) << polled.body;
    EXPECT_EQ(polled.at("//DOWNLOAD_STATUS/JobInfo/JobStatus"), "running");
    EXPECT_EQ(emu.stop(), 0);
}

TEST(EmulatorProgram, ListensOnTheIpv4OrIpv6LoopbackThatListenNames) {
    const struct {
        const char* listen;
        const char* prefix;  // of the address on the first line
    } cases[] = {
        {"::1", "[::1]:"},           {"[::1]", "[::1]:"},           {"[::1]:0", "[::1]:"},
        {"127.0.0.1", "127.0.0.1:"}, {"127.0.0.1:0", "127.0.0.1:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listen);
        RunningEmulator emu({"--listen", c.listen});
        ASSERT_EQ(emu.address().rfind(c.prefix, 0), 0u) << "first line: " << emu.first_line();
        auto users = call(emu.endpoint(), "getUserList", kAccount);
        EXPECT_EQ(users.status, 200) << users.body;
        EXPECT_EQ(emu.stop(), 0);
    }
}

TEST(EmulatorProgram, APortInUseIsRefusedWithAHint) {
    RunningEmulator first({});
    const std::string& address = first.address();
    ASSERT_NE(address, "") << first.first_line();
    auto second = run_program(program({"--port", address.substr(address.find(':') + 1)}));
    EXPECT_EQ(second.status, 70);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(lines(second.err), 1u) << second.err;
    EXPECT_NE(second.err.find("cannot bind " + address), std::string::npos) << second.err;
    EXPECT_NE(second.err.find("--port"), std::string::npos) << second.err;
    EXPECT_EQ(first.stop(), 0);
}

TEST(EmulatorProgram, StopsAtOnceOnSigtermOrSigintWithConnectionsOpen) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        RunningEmulator emu({});
        ASSERT_NE(emu.address(), "") << emu.first_line();
        // One connection idle, one with half a request, one kept alive after an answer.
        mfpemu_test::RawConnection idle(emu.address()), half(emu.address()), kept(emu.address());
        // The head breaks off without its blank line, so the server is left waiting for the rest
        // of the request.
        ASSERT_TRUE(half.send("POST /SOAP/BoxService HTTP/1.1\r\nHost: x\r\nContent-Length: 90"));
        ASSERT_TRUE(kept.send("GET /none HTTP/1.1\r\nHost: x\r\n\r\n"));
        // An answer on a further connection shows that the server is serving while the other three
        // stay open.
        ASSERT_EQ(mfpemu_test::get("http://" + emu.address() + "/").status, 404);
        // Sent directly rather than through stop(), which knows just SIGTERM and would allow 30 s
        // where this test allows one.
        emu.child().send_signal(sig);
        // Before, each of them held the stop for its keep-alive or read time-out (1 to 5 s).
        EXPECT_EQ(emu.child().wait(1s), 0) << "still running a second after the signal";
        EXPECT_TRUE(idle.read_until_closed(1s)) << "the idle connection stayed open";
        EXPECT_TRUE(half.read_until_closed(1s)) << "the half-read request's connection stayed open";
    }
}

TEST(EmulatorProgram, AStateDirectoryThatCannotBeMadeExits73) {
    mfpemu_test::TempDir dir;
    mfpemu_test::write_file(dir.file("plain"), "a file, not a directory");
    // A directory cannot be made below a plain file, whatever the user's permissions. --seconds
    // ends the program if it should start after all.
    auto run = run_program(program({"--state", dir.file("plain") + "/state", "--seconds", "120"}));
    EXPECT_EQ(run.status, 73);
    EXPECT_EQ(run.out, "") << "it never listened";
    EXPECT_EQ(lines(run.err), 1u) << run.err;
    EXPECT_NE(run.err.find(dir.file("plain") + "/state"), std::string::npos) << run.err;
}

TEST(EmulatorProgram, ASecondEmulatorOnOneStateDirectoryExits73) {
    mfpemu_test::TempDir dir;
    // Declared after dir, so it is destroyed first and the directory outlives the program using
    // it. It has to keep running while the second one tries to start.
    RunningEmulator first({"--state", dir.file("state")});
    ASSERT_NE(first.address(), "") << first.first_line();
    auto second = run_program(program({"--state", dir.file("state"), "--seconds", "120"}));
    EXPECT_EQ(second.status, 73);
    EXPECT_EQ(second.out, "") << "it never listened";
    EXPECT_EQ(lines(second.err), 1u) << second.err;
    EXPECT_NE(second.err.find(dir.file("state") + " is in use by another emulator"),
              std::string::npos)
        << second.err;
    EXPECT_EQ(first.stop(), 0);
}

TEST(EmulatorProgram, KeepsItsStateAcrossARestartAndRefusesADamagedStateFile) {
    mfpemu_test::TempDir dir;
    const std::string state = dir.file("state");
    {
        RunningEmulator first({"--state", state});
        auto created =
            call(first.endpoint(), "createBox",
                 kAccount + p("BoxKind", "user_box") + p("BoxName", "Kept") + p("BoxNameKana", "") +
                     p("BoxNumber", "7") + p("BoxOwnerID", "1") + p("SecurityOption", "public") +
                     p("BoxPassword", "") + p("AutoDelete", "0") + p("DiskQuota", "0"));
        ASSERT_EQ(created.status, 200) << created.body;
        // The first emulator must have exited before the next block starts another on the same
        // directory, or that one would be refused as a second user of it.
        EXPECT_EQ(first.stop(), 0);
    }
    {
        // With --login the call has to carry a real account, here bob's. Box 7 was made public
        // with an empty password, so he can read it.
        RunningEmulator second({"--state", state, "--login"});
        auto box = call(second.endpoint(), "getBoxAttribute",
                        p("UserName", "bob") + p("UserPassword", "bob") + p("BoxKind", "user_box") +
                            p("BoxNumber", "7") + p("BoxPassword", ""));
        ASSERT_EQ(box.status, 200) << box.body;
        EXPECT_EQ(box.at("//BOX_INFO/BoxDetails/BoxName"), "Kept");
        EXPECT_EQ(second.stop(), 0);
    }
    const std::string file = mfpemu::state_file_path(state);
    std::string whole = mfpemu_test::read_file(file);
    // Keeps the first third, 300 bytes of 900 for example: the file exists and has content but
    // ends too early. Both emulators have exited by now, so neither can write it again.
    mfpemu_test::write_file(file, whole.substr(0, whole.size() / 3));
    auto run = run_program(program({"--state", state, "--seconds", "120"}));
    EXPECT_EQ(run.status, 65);
    EXPECT_EQ(run.out, "") << "it never listened";
    EXPECT_EQ(lines(run.err), 1u) << run.err;
    // The one-line message has to name the file itself, not just the directory given on the
    // command line.
    EXPECT_NE(run.err.find(file), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("damaged"), std::string::npos) << run.err;
}

}  // namespace
