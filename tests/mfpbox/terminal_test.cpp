// mfpbox on a terminal: the password prompt gives the terminal back as it
// found it however the program ends, holds its secret out of core dumps,
// destructive commands ask first, and the progress line fits the terminal.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>

#include "mfpbox_fixture.h"

namespace mfpbox::testing {
namespace {

using std::chrono::seconds;

// The device demands a login here, so a command that names a user but gives no password has to
// stop at the prompt.
class TerminalTest : public MfpboxTest {
  protected:
    void SetUp() override {
        MfpboxTest::SetUp();
        emulator_.device().set_login_required(true);
    }
    // Tests wait for this text before they type or send a signal, so a change to the program's
    // wording has to be made here too.
    std::string prompt() const { return "Password for alice@" + emulator_.address() + ": "; }
};

// A run with no recorded terminal state counts as echo off, so a failed capture fails the test
// instead of passing it.
bool echo_on(const RunResult& r) {
    return r.terminal_at_end && (r.terminal_at_end->c_lflag & ECHO) != 0;
}

TEST_F(TerminalTest, EchoIsBackAfterThePromptHoweverTheProgramEnds) {
    // Answered: the command runs and the terminal echoes again.
    const RunResult answered =
        run_on_terminal(on_device({"-u", "alice", "users"}), {{prompt(), "alice\n"}});
    EXPECT_EQ(answered.exit_code, 0) << shown(answered);
    EXPECT_TRUE(echo_on(answered)) << shown(answered);

    struct Case {
        int sig;
        int exit_code;  // -1: ended by the signal itself
    };
    // SIGINT is the one signal the program answers with an exit code, 130, which is the shell
    // convention of 128 + 2. After the others the parent must see a death by that very signal.
    for (const Case& c :
         {Case{SIGTERM, -1}, Case{SIGHUP, -1}, Case{SIGQUIT, -1}, Case{SIGINT, 130}}) {
        SCOPED_TRACE(strsignal(c.sig));
        TerminalChild child(on_device({"-u", "alice", "users"}));
        // The signal must land while the prompt is up; sent earlier, it would find the terminal
        // still untouched and prove nothing.
        ASSERT_TRUE(child.wait_for(prompt(), seconds(20)));
        child.send_signal(c.sig);
        const RunResult r = child.finish(seconds(20));
        EXPECT_FALSE(r.timed_out);
        if (c.exit_code < 0) {
            EXPECT_EQ(r.signal, c.sig) << shown(r);
        } else {
            EXPECT_EQ(r.exit_code, c.exit_code) << shown(r);
        }
        EXPECT_TRUE(echo_on(r)) << "echo left off: " << shown(r);
    }
    EXPECT_EQ(emulator_.request_count(), 1u) << "only the answered run reached the device";
}

TEST_F(TerminalTest, NoCoreDumpWhileASecretIsHeld) {
    TerminalChild child(on_device({"-u", "alice", "users"}));
    ASSERT_TRUE(child.wait_for(prompt(), seconds(20)));
    rlimit core{};
    // With a null new limit the call only reads the child's limits. It has to run before the
    // answer is typed, while the child is held at the prompt.
    ASSERT_EQ(syscall(SYS_prlimit64, child.pid(), RLIMIT_CORE, nullptr, &core), 0);
    EXPECT_EQ(core.rlim_cur, 0u);
    // The hard limit counts as well: with only the soft one at zero, the process could raise it
    // again.
    EXPECT_EQ(core.rlim_max, 0u);
    child.type("alice\n");
    EXPECT_EQ(child.finish(seconds(30)).exit_code, 0);
}

TEST_F(MfpboxTest, RemovalsAskOnATerminalAndNeedYesWithoutOne) {
    // Asks the device afresh at each call, so later counts show its real state and not a copy
    // taken at the start.
    const auto docs = [this] { return emulator_.device().documents(mfpemu::BoxKind::User, "1"); };
    const std::size_t before = docs().size();
    const std::string question =
        "remove " + std::to_string(before) + " documents from user/1? [y/N] ";

    const RunResult declined =
        run_on_terminal(on_device({"doc", "rm", "--all", "user/1"}), {{question, "n\n"}});
    // Declining is a normal outcome, not an error.
    EXPECT_EQ(declined.exit_code, 0) << shown(declined);
    EXPECT_NE(declined.out.find("nothing removed"), std::string::npos) << declined.out;
    EXPECT_EQ(docs().size(), before);

    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"doc", "rm", "--all", "user/1"}, {"box", "rm", "user/10"}}) {
        SCOPED_TRACE(args[0]);
        const RunResult piped = run(args);
        EXPECT_EQ(piped.exit_code, 64) << shown(piped);
        EXPECT_NE(piped.err.find("--yes"), std::string::npos) << piped.err;
        // The loop's arguments are const, so the flag goes onto a copy. A dry run must succeed
        // with neither a terminal nor --yes.
        const RunResult dry = run([&] {
            auto a = args;
            a.push_back("--dry-run");
            return a;
        }());
        EXPECT_EQ(dry.exit_code, 0) << shown(dry);
        EXPECT_NE(dry.out.find("would remove"), std::string::npos) << dry.out;
    }
    // rfind at position 0 matches only a prefix. This covers the declined, piped and dry runs
    // together, so it must stay ahead of the agreed removal below.
    for (const auto& r : emulator_.requests()) {
        EXPECT_NE(r.method.rfind("remove", 0), 0u) << "sent " << r.method;
    }
    EXPECT_EQ(docs().size(), before);
    EXPECT_TRUE(emulator_.device().box(mfpemu::BoxKind::User, "10"));

    const RunResult agreed = run_on_terminal(on_device({"box", "rm", "user/10"}),
                                             {{"remove user/10 and its documents? [y/N] ", "y\n"}});
    EXPECT_EQ(agreed.exit_code, 0) << shown(agreed);
    EXPECT_FALSE(emulator_.device().box(mfpemu::BoxKind::User, "10"));
}

// The terminal's output split at each redraw (a carriage return) and line end.
std::vector<std::string> drawn_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : out) {
        if (c == '\r' || c == '\n') {
            // Empty pieces are dropped, so "\r50%\r100%\r\n" gives just "50%" and "100%".
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

TEST_F(MfpboxTest, ProgressLinesFitTheTerminal) {
    // The four Japanese characters take two columns each but three bytes each in UTF-8, so a line
    // cut by bytes or by characters would come out at the wrong width.
    mfpemu::Document doc = mfpemu::Document::named("a-document-with-a-rather-long-name-レポート");
    doc.download_size = 8u << 20;
    ASSERT_TRUE(emulator_.device().add_document(mfpemu::BoxKind::User, "1", doc));
    for (unsigned short width : {40, 72, 120}) {
        SCOPED_TRACE(width);
        RunOptions options =
            on_device({"get", "user/1", doc.name, "--output-dir", (scratch_ / "f").string()});
        options.columns = width;
        const RunResult r = run_on_terminal(options);
        ASSERT_EQ(r.exit_code, 0) << shown(r);
        bool bar = false;
        for (std::string line : drawn_lines(r.out)) {
            // The erase sequence is three bytes that take up no column, so it goes before the line
            // is measured.
            const std::size_t erase = line.find("\x1b[K");
            if (erase != std::string::npos) line.erase(erase, 3);
            // The closing message is no progress line and may be wider than the terminal.
            if (line.rfind("saved ", 0) == 0) continue;
            bar = bar || line.find("100%") != std::string::npos;
            // Strictly less: at width 40 a line may fill 39 columns, which keeps the cursor off
            // the edge, where a terminal may wrap.
            EXPECT_LT(display_columns(line), width) << line;
        }
        // Without this, a run that drew no progress at all would pass.
        EXPECT_TRUE(bar) << r.out;
    }
}

}  // namespace
}  // namespace mfpbox::testing
