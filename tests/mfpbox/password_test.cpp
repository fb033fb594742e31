// Passwords reach mfpbox only through a file, standard input, the
// environment or the terminal prompt, and never show in what it writes.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "mfpbox_fixture.h"
#include "support/child_process.h"

namespace mfpbox::testing {
namespace {

// Runs the mfpbox program against an emulated device whose account and protected box have known
// passwords, then searches for those exact strings in the output, the terminal, the log file and
// the memory of the process. The fixture prepares the device before each test; the earlier tests
// run commands to their end and check exit code, text and the requests the emulator received. The
// last two steer a watch as a child process: they wait for its first summary line, examine it
// while it is still running, and end it with SIGTERM.
constexpr const char* kPassword = "Pw-canary-7Qx";     // the account's
constexpr const char* kBoxPassword = "Bx-canary-3Lm";  // the protected box's

class PasswordTest : public MfpboxTest {
  protected:
    // GoogleTest calls only this override, so the base class's SetUp has to be called by hand, and
    // first, before the device is added to what it prepares.
    void SetUp() override {
        MfpboxTest::SetUp();
        add_protected_device(kPassword, kBoxPassword);
    }

    // Looks for the passwords letter for letter. They consist of letters, digits and hyphens,
    // which XML and JSON write unchanged, so escaping cannot hide one. Both checks are EXPECTs, so
    // a text with both passwords reports both.
    static void expect_no_secret(const std::string& text, const char* where) {
        EXPECT_EQ(text.find(kPassword), std::string::npos) << where << ":\n" << text;
        EXPECT_EQ(text.find(kBoxPassword), std::string::npos) << where << ":\n" << text;
    }
};

// Its own line, naming the option and the ways to give a password, never
// the value: CLI11's "unknown option" would also exit 64 and hide the value,
// but tell nothing of why or what to use.
TEST_F(PasswordTest, PasswordAsAnArgumentDoesNotExist) {
    struct Case {
        std::vector<std::string> args;
        const char* option;
    };
    // Covers the value as a separate argument and after an equals sign, and the option before and
    // after the command, since each form reaches the command line parser differently.
    const std::vector<Case> cases = {
        {{"-u", "carol", "--password", kPassword, "users"}, "--password"},
        {{"-u", "carol", std::string("--password=") + kPassword, "users"}, "--password"},
        {{"users", "-u", "carol", std::string("--password=") + kPassword}, "--password"},
        {{"--box-password", kBoxPassword, "docs", "user/30"}, "--box-password"},
        {{std::string("--box-password=") + kBoxPassword, "docs", "user/30"}, "--box-password"},
        {{"--proxy-password=x", "users"}, "--proxy-password"},
        {{"box", "modify", "user/30", std::string("--new-password=") + kBoxPassword},
         "--new-password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() > 3 ? 2 : 0]);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.exit_code, 64) << shown(r);
        // Compares the whole of standard error, so an additional line fails too. For
        // --password=VALUE the message must stop at the option's name and leave out what follows
        // the equals sign.
        EXPECT_EQ(r.err, std::string("mfpbox: ") + c.option +
                             " does not exist: a password given as an argument shows in ps; use "
                             "--password-file FILE, --password-stdin, MFPBOX_PASSWORD or the "
                             "prompt (and the --box-password-* equivalents)\n");
        EXPECT_EQ(r.out, "");
        expect_no_secret(r.out + r.err, "output");
    }
    // A word that only begins like one is no such option.
    const RunResult other = run({"--passwordless", "users"});
    EXPECT_EQ(other.exit_code, 64) << shown(other);
    EXPECT_EQ(other.err.find("does not exist"), std::string::npos) << shown(other);
    // The count covers all eight runs above: each was refused before anything was sent to the
    // device.
    EXPECT_EQ(emulator_.request_count(), 0u);
}

TEST_F(PasswordTest, EachSourceLogsIn) {
    // The file and standard input end in a newline, the environment's value does not. That all
    // three log in shows that the newline is not taken as part of the password.
    const std::string file = write_file("pass", std::string(kPassword) + "\n");
    RunOptions from_file = on_device({"-u", "carol", "--password-file", file, "users"});
    RunOptions from_stdin = on_device({"-u", "carol", "--password-stdin", "users"});
    from_stdin.stdin_text = std::string(kPassword) + "\n";
    RunOptions from_env = on_device({"-u", "carol", "users"});
    from_env.env["MFPBOX_PASSWORD"] = kPassword;
    for (const RunOptions* options : {&from_file, &from_stdin, &from_env}) {
        const RunResult r = run_piped(*options);
        EXPECT_EQ(r.exit_code, 0) << shown(r);
        EXPECT_NE(r.out.find("Carol Canary"), std::string::npos) << r.out;
    }
    // The loop ends with the environment run, so the last request is one of that run.
    const auto last = emulator_.requests().back();
    EXPECT_EQ(last.value("UserName"), "carol");
    EXPECT_EQ(last.value("UserPassword"), kPassword);
}

TEST_F(PasswordTest, PromptOnTheTerminalLogsInWithoutEcho) {
    RunOptions options = on_device({"-u", "carol", "users"});
    // The answer is typed only when the output so far ends with this text, so it must match the
    // prompt down to the final space; otherwise nothing is typed and the program waits for its
    // password.
    const std::string prompt = "Password for carol@" + emulator_.address() + ": ";
    const RunResult r = run_on_terminal(options, {{prompt, std::string(kPassword) + "\n"}});
    EXPECT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_NE(r.out.find(prompt), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Carol Canary"), std::string::npos) << r.out;
    // On a terminal, out holds all that appeared there, standard error and any echo of the typed
    // answer included, so this one search covers them.
    expect_no_secret(r.out, "terminal");
}

TEST_F(PasswordTest, WithoutAPasswordOrTerminalItSaysHowToGiveOne) {
    const RunResult r = run({"-u", "carol", "users"});
    EXPECT_EQ(r.exit_code, 64) << shown(r);
    EXPECT_NE(r.err.find("--password-file"), std::string::npos) << r.err;
    // The missing password is noticed before the device is contacted, so this is a usage error
    // (64) and not a refused login (65).
    EXPECT_EQ(emulator_.request_count(), 0u);
}

TEST_F(PasswordTest, WrongPasswordIsRefusedByTheDevice) {
    RunOptions options = on_device({"-u", "carol", "users"});
    options.env["MFPBOX_PASSWORD"] = "not-it";
    const RunResult r = run_piped(options);
    // 65 and not 64: a password was given, and it was the device that said no.
    EXPECT_EQ(r.exit_code, 65) << shown(r);
    EXPECT_NE(r.err.find("error 20"), std::string::npos) << r.err;
}

TEST_F(PasswordTest, NoPasswordInOutputOrLogAtFine) {
    const std::string pass = write_file("pass", kPassword);
    const std::string box_pass = write_file("box", kBoxPassword);
    const std::string log = (scratch_ / "mfpbox.log").string();
    const std::string dir = (scratch_ / "files").string();
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"docs", "user/30"},
                                               {"box", "show", "user/30"},
                                               {"get", "user/30", "ledger", "--output-dir", dir},
                                               {"thumbs", "user/30", "--output-dir", dir},
                                               {"--json", "box", "show", "user/30"}}) {
        // Each run gets both passwords, whether its command needs them or not, and all five name
        // the same log file, which is read once after the loop.
        std::vector<std::string> args = {"-vv",   "--log",           log,  "-u",
                                         "carol", "--password-file", pass, "--box-password-file",
                                         box_pass};
        args.insert(args.end(), command.begin(), command.end());
        const RunResult r = run(args);
        EXPECT_EQ(r.exit_code, 0) << shown(r);
        expect_no_secret(r.out, "stdout");
        expect_no_secret(r.err, "stderr");
    }
    // And on standard error, where -vv logs without --log.
    const RunResult r = run({"-vv", "-u", "carol", "--password-file", pass, "--box-password-file",
                             box_pass, "docs", "user/30"});
    EXPECT_EQ(r.exit_code, 0) << shown(r);
    // Shows that detailed lines were really written; without it, an empty log would pass the
    // search for passwords below.
    EXPECT_NE(r.err.find("[FINE ]"), std::string::npos);
    expect_no_secret(r.err, "stderr log");

    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(">>> SEND"), std::string::npos) << "the log holds the exchanges";
    expect_no_secret(text.str(), "log file");
}

}  // namespace
}  // namespace mfpbox::testing

namespace mfpbox::testing {
namespace {

// The copies of text in the readable memory of a process (its heap, thread
// arenas, stacks), freed blocks included. /proc/PID/mem of mfpbox, which
// makes itself undumpable, opens for root only.
std::optional<std::size_t> copies_in_memory(pid_t pid, const std::string& text) {
    // Walks the regions listed in maps, reads each readable one whole from mem at its own address,
    // and counts the matches in it. No value means that nothing could be read, which differs from
    // a count of 0: read, but not found.
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::ifstream mem("/proc/" + std::to_string(pid) + "/mem", std::ios::binary);
    if (!maps || !mem) return std::nullopt;
    std::size_t count = 0;
    bool read_any = false;
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range;
        std::string perms;
        // A line begins with an address range and permissions, such as "1000-3000 rw-p"; the
        // fields after these two are not needed.
        fields >> range >> perms;
        if (perms.empty() || perms[0] != 'r') continue;
        const std::size_t dash = range.find('-');
        // Both ends are hexadecimal and the second is exclusive: "1000-3000" gives 0x2000, that is
        // 8192 bytes.
        const unsigned long from = std::stoul(range.substr(0, dash), nullptr, 16);
        const unsigned long to = std::stoul(range.substr(dash + 1), nullptr, 16);
        // A sanitizer's shadow memory (terabytes, never a string) is left out.
        if (to - from > (1ul << 30)) continue;
        std::string bytes(to - from, '\0');
        // A failed read leaves the stream in a failed state, in which the next seek and read would
        // fail as well; without this, one unreadable region would hide all those after it.
        mem.clear();
        mem.seekg(static_cast<std::streamoff>(from));
        if (!mem.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) continue;
        read_any = true;
        for (std::size_t at = bytes.find(text); at != std::string::npos;
             at = bytes.find(text, at + 1)) {
            ++count;
        }
    }
    if (!read_any) return std::nullopt;
    return count;
}

// A watch reads the password once and holds it in one place: after a pass
// of three clients (the lister and two jobs) and a dozen requests, each with
// the password in its account and parameters, one copy is left.
TEST_F(PasswordTest, AWatchHoldsOneCopyOfThePassword) {
    const std::string file = write_file("pass", std::string(kPassword) + "\n");
    tarnwick::testing::ChildOptions o;
    // The password is given by file because a value in the arguments or the environment would lie
    // in the child's own memory and count as a further copy. The interval of 600 seconds keeps the
    // watch idle after its first pass while its memory is read.
    o.argv = {MFPBOX_PATH,
              "-d",
              emulator_.address(),
              "-u",
              "carol",
              "--password-file",
              file,
              "watch",
              "--jobs",
              "2",
              "--interval",
              "600",
              "user/1",
              (scratch_ / "scans").string()};
    o.env = base_environment();
    tarnwick::testing::ChildProcess child(o);
    ASSERT_TRUE(child.read_until(
        [](const tarnwick::testing::ChildProcess& c) {
            return c.out().find("summary: ") != std::string::npos;
        },
        std::chrono::seconds(60)))
        << child.out() << child.err();
    // Between passes: every client of the pass is gone.
    const std::optional<std::size_t> copies = copies_in_memory(child.pid(), kPassword);
    // Sent only after the memory was read, and before the skip below, which leaves the test: the
    // watch is ended and its exit code checked even where the memory cannot be read.
    child.send_signal(SIGTERM);
    EXPECT_EQ(child.wait(std::chrono::seconds(15)), std::optional<int>(0)) << child.err();
    if (!copies) GTEST_SKIP() << "the memory of mfpbox cannot be read here (needs root)";
    // Exactly one: 0 would mean that the search missed the password the watch still holds, 2 that
    // a finished client left its own behind.
    EXPECT_EQ(*copies, 1u);
    EXPECT_GE(emulator_.request_count(), 12u);
}

// ... and reads it once however many passes and clients it makes: the
// profile's password_command runs one time.
TEST_F(PasswordTest, AWatchReadsThePasswordOnce) {
    const std::string runs = (scratch_ / "runs").string();
    std::filesystem::create_directories(scratch_ / "config" / "mfpbox");
    const std::string config = (scratch_ / "config" / "mfpbox" / "config.toml").string();
    // The command appends a line to the runs file each time it runs, then prints the password. The
    // stream is a temporary, so the file is written and closed at the end of this statement,
    // before the child starts.
    std::ofstream(config) << "[device.office]\nhost = \"" << emulator_.address()
                          << "\"\nuser = \"carol\"\npassword_command = [\"sh\", \"-c\", "
                             "\"echo run >> "
                          << runs << "; echo " << kPassword << "\"]\n";
    tarnwick::testing::ChildOptions o;
    // "office" selects the profile written above, and the interval of 0.2 seconds lets further
    // passes follow quickly.
    o.argv = {MFPBOX_PATH, "-d",         "office", "watch",  "--jobs",
              "2",         "--interval", "0.2",    "user/1", (scratch_ / "scans").string()};
    o.env = base_environment();
    (*o.env)["XDG_CONFIG_HOME"] = (scratch_ / "config").string();
    tarnwick::testing::ChildProcess child(o);
    ASSERT_TRUE(child.read_until(
        [](const tarnwick::testing::ChildProcess& c) {
            return c.out().find("summary: ") != std::string::npos;
        },
        std::chrono::seconds(60)))
        << child.out() << child.err();
    // Two more passes, each listing the box with the password.
    const std::size_t after_first = emulator_.request_count();
    // The number is a total, not an increase: after 12 requests it would be 14.
    ASSERT_TRUE(emulator_.wait_for_request(after_first + 2, std::chrono::seconds(30)));
    child.send_signal(SIGTERM);
    EXPECT_EQ(child.wait(std::chrono::seconds(15)), std::optional<int>(0)) << child.err();
    // The requests of the later passes are among these, so the password was kept for them and not
    // just used for the first pass.
    for (const auto& request : emulator_.requests()) {
        EXPECT_NE(request.body.find(std::string("<UserPassword>") + kPassword), std::string::npos);
    }
    std::ifstream in(runs);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A second run of the command would give "run\nrun\n"; a command that never ran leaves no
    // file, which reads as empty text and fails too.
    EXPECT_EQ(text, "run\n");
}

}  // namespace
}  // namespace mfpbox::testing
