// What helps people find things: each command's --help with the global
// options, --version with the library's version, the shell completions
// (which ask the program itself) and the manual page.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "mfpbox_fixture.h"
#include "support/child_process.h"
#include "tarnwick/version.h"

namespace mfpbox::testing {
namespace {

// Runs the program without -d and without the fixture's emulator, so these tests also show that
// help and version need no device.
RunResult run_args(std::vector<std::string> args) {
    RunOptions options;
    options.args = std::move(args);
    return run_piped(options);
}

TEST(HelpTest, EveryCommandsHelpListsTheGlobalOptions) {
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"users"}, {"get"}, {"doc", "rm"}, {"box", "create"}, {"thumbs"}, {"tour"}}) {
        std::vector<std::string> args = command;
        args.push_back("--help");
        const RunResult r = run_args(args);
        SCOPED_TRACE(command.back());
        EXPECT_EQ(r.exit_code, 0) << shown(r);
        // The pieces are matched literally, including the two spaces in "130  interrupted", so a
        // change to the help layout can fail this test too.
        for (const char* text : {"Global options", "-d,--device", "--timeout", "--json",
                                 "--password-file", "130  interrupted"}) {
            EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
        }
    }
    const RunResult version = run_args({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    // Compared with the linked library's own answer, so a new version number needs no change here.
    EXPECT_NE(version.out.find(std::string("libtarnwick ") + tarnwick::version()),
              std::string::npos)
        << version.out;
}

// The words bash completes `mfpbox ARGS... CURRENT` to.
std::vector<std::string> bash_completes(const std::vector<std::string>& typed) {
    // Word 0 is the program, as bash sets it, which makes typed.size() the index of the last typed
    // word. For {"box", ""} the array holds three words and COMP_CWORD is 2, the empty word being
    // completed. Words are put in single quotes, so a typed word must not contain one.
    std::string words = "'" MFPBOX_PATH "'";
    for (const std::string& w : typed) words += " '" + w + "'";
    const std::string script = "source '" MFPBOX_COMPLETION_DIR
                               "/mfpbox.bash'\n"
                               "COMP_WORDS=(" +
                               words +
                               ")\n"
                               "COMP_CWORD=" +
                               std::to_string(typed.size()) +
                               "\n"
                               "_mfpbox\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    tarnwick::testing::ChildOptions options;
    options.argv = {"bash", "--norc", "-c", script};
    const auto run = tarnwick::testing::run_program(options);
    std::vector<std::string> found;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // With an empty COMPREPLY, printf still prints one blank line. Skipping it turns "no
        // completions" into an empty list, which the "-o" case expects.
        if (!line.empty()) found.push_back(line);
    }
    return found;
}

TEST(HelpTest, BashCompletesCommandsAndOptionsFromTheProgram) {
    using V = std::vector<std::string>;
    // Each pair holds the words typed so far, the last one being completed, and the full set of
    // answers. The "--timeout" row checks that an option's value ahead of the command is not taken
    // for the command.
    const std::vector<std::pair<V, V>> cases = {
        {{"bo"}, {"boxes", "box"}},
        {{"box", ""}, {"show", "create", "modify", "rm", "next-number", "polling"}},
        {{"doc", "c"}, {"cp"}},
        {{"get", "user/1", "report", "--pa"},
         {"--page", "--pages", "--password-file", "--password-stdin"}},
        {{"--timeout", "5", "get", "--ov"}, {"--overwrite"}},
        {{"doc", "rm", "--dr"}, {"--dry-run"}},
        {{"-o"}, {}},  // a value: left to file names
    };
    for (const auto& [typed, expected] : cases) {
        SCOPED_TRACE(typed.back());
        V found = bash_completes(typed);
        // Both sides are sorted, so the order of the offers does not matter, but a missing, extra
        // or repeated one still fails.
        std::sort(found.begin(), found.end());
        V want = expected;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(found, want);
    }
}

// MFPBOX_MAN_PATH is defined by the build when the page could be made; without it the test is
// skipped, not failed.
TEST(HelpTest, TheManualPageIsMadeFromTheProgram) {
#ifndef MFPBOX_MAN_PATH
    GTEST_SKIP() << "help2man was not found at build time";
#else
    std::ifstream in(MFPBOX_MAN_PATH);
    std::stringstream text;
    text << in.rdbuf();
    const std::string page = text.str();
    // A file that cannot be opened also gives an empty page, so this stops with the path instead
    // of failing once per piece.
    ASSERT_FALSE(page.empty()) << MFPBOX_MAN_PATH;
    // The page is searched as roff source, where the hyphens of an option are written \-, hence
    // the escaped form of --timeout.
    for (const char* piece : {".TH MFPBOX", "config.toml", "password_command", "known_devices",
                              "MFPBOX_PASSWORD", "\\-\\-timeout", "thumbs", "130"}) {
        EXPECT_NE(page.find(piece), std::string::npos) << piece;
    }
#endif
}

}  // namespace
}  // namespace mfpbox::testing
