// What helps people find things: each command's --help with the global
// options, --version with the library's version, the shell completions
// (which ask the program itself) and the manual page.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>

#include "mfpbox_fixture.h"
#include "support/child_process.h"
#include "tarnwick/version.h"

namespace mfpbox::testing {
namespace {

// Runs the built mfpbox program as a child process and checks the text that guides its users:
// help, version, completion words and manual pages. The tests reach the program either straight
// through run_args or through bash, which sources the completion script and prints what it would
// offer. commands_after asks the program for its own command words and every_command builds on it,
// so the tests that walk those words follow the program's command set and not a fixed list. The
// manual page test runs no page generator: it reads pages already made in MFPBOX_MAN_DIR.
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
        // These pieces are matched to the letter, spacing included: the short and long option are
        // joined by a bare comma, and two spaces stand between 130 and its meaning. A change of
        // column layout in the help text can therefore fail here.
        for (const char* text : {"Global options", "-d,--device", "--timeout", "--json",
                                 "--password-file", "130  interrupted"}) {
            EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
        }
    }
    const RunResult version = run_args({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    // The expected version comes from the library linked into this test, so a program that reports
    // a different library version fails.
    EXPECT_NE(version.out.find(std::string("libtarnwick ") + tarnwick::version()),
              std::string::npos)
        << version.out;
}

// The words bash completes `mfpbox ARGS... CURRENT` to.
std::vector<std::string> bash_completes(const std::vector<std::string>& typed) {
    // Single quotes keep spaces and dollar signs literal and let an empty word survive as an array
    // element of its own. The typed words must not hold a single quote themselves, since that
    // would end the quoting.
    std::string words = "'" MFPBOX_PATH "'";
    for (const std::string& w : typed) words += " '" + w + "'";
    // Sets by hand the variables bash fills in when Tab is pressed, then calls the completion
    // function directly. Word 0 is the program, so typed.size() is the index of the last typed
    // word: get, user/1, report, --pa gives COMP_CWORD 4, which is --pa.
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
        // With an empty COMPREPLY, printf still applies its format once and prints a bare newline.
        // Dropping empty lines turns that into an empty list.
        if (!line.empty()) found.push_back(line);
    }
    return found;
}

TEST(HelpTest, BashCompletesCommandsAndOptionsFromTheProgram) {
    using V = std::vector<std::string>;
    // The last typed word is the one being completed. An empty last word means the cursor stands
    // after a space, so everything that may come next is expected.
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
        // Both sides are sorted, so the order of the offers is free, but a missing, extra or
        // repeated word still fails.
        std::sort(found.begin(), found.end());
        V want = expected;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(found, want);
    }
}

// Where a box goes, the device named on the line is asked for its boxes.
TEST_F(MfpboxTest, BashCompletesBoxesFromTheDeviceNamed) {
    using V = std::vector<std::string>;
    // Only the found words are sorted below, so this list has to be written in the order std::sort
    // gives. Comparison goes by character, which puts user/10 before user/2.
    const V boxes = {"fax/1", "polling", "user/1", "user/10", "user/2"};
    const std::string device = emulator_.address();
    const std::vector<std::pair<V, V>> cases = {
        {{"-d", device, "docs", ""}, boxes},
        {{"-d", device, "docs", "user/1"}, {"user/1", "user/10"}},
        {{"-d", device, "doc", "cp", "user/1", "scan", ""}, boxes},
        // Not where a box goes: the document's name, or no device named.
        {{"-d", device, "doc", "cp", "user/1", ""}, {}},
        {{"docs", ""}, {}},
    };
    for (const auto& [typed, expected] : cases) {
        SCOPED_TRACE(::testing::PrintToString(typed));
        V found = bash_completes(typed);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
    }
    // A device that is not there gives no words, and no hang.
    EXPECT_EQ(bash_completes({"-d", "127.0.0.1:1", "docs", ""}), V{});
}

// The words the program offers after `mfpbox WORDS...` that are commands.
std::vector<std::string> commands_after(const std::vector<std::string>& typed) {
    std::vector<std::string> args = {"--completion-words"};
    args.insert(args.end(), typed.begin(), typed.end());
    // The trailing empty word is the one about to be typed. For box the program is run as
    // --completion-words box "", which asks for everything that can follow box.
    args.push_back("");
    std::vector<std::string> found;
    std::istringstream words(run_args(args).out);
    for (std::string word; words >> word;) {
        // Options are offered among the same words and are told apart by their leading dash.
        // Extraction with >> never yields an empty word, so word[0] exists.
        if (word[0] != '-') found.push_back(word);
    }
    return found;
}

// Every command line that names a command, groups' members included.
std::vector<std::vector<std::string>> every_command() {
    std::vector<std::vector<std::string>> all;
    for (const std::string& name : commands_after({})) {
        all.push_back({name});
        // Whatever is offered after a name without a dash counts as a member of that group. No
        // device is named here, so a command that takes a box, such as docs, offers no box names
        // that could be mistaken for members.
        for (const std::string& member : commands_after({name})) all.push_back({name, member});
    }
    return all;
}

TEST(HelpTest, HelpNamesACommandAsItsHelpOptionDoes) {
    const auto commands = every_command();
    // Without this floor, an empty answer to --completion-words would leave the loop with nothing
    // to check and the test would pass.
    ASSERT_GT(commands.size(), 10u);
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command.back());
        std::vector<std::string> help = {"help"};
        help.insert(help.end(), command.begin(), command.end());
        std::vector<std::string> option = command;
        option.push_back("--help");
        const RunResult by_help = run_args(help);
        EXPECT_EQ(by_help.exit_code, 0) << shown(by_help);
        EXPECT_EQ(by_help.out, run_args(option).out);
    }
    const RunResult top = run_args({"help"});
    EXPECT_EQ(top.exit_code, 0);
    EXPECT_EQ(top.out, run_args({"--help"}).out);
    // The error must quote the whole path that failed and offer words from the level where it
    // failed: users heads the list at the top, show heads it inside box. The match ends at that
    // first word, so the rest of the list may change.
    for (const auto& [args, named] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"help", "snyc"}, "unknown command \"snyc\"; give one of users"},
             {{"help", "box", "nope"}, "unknown command \"box nope\"; give one of show"}}) {
        const RunResult r = run_args(args);
        EXPECT_EQ(r.exit_code, 64) << shown(r);
        EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
    }
}

// What people read in --help names values (SECONDS, FILE, BOX), never the
// parser's types and checks.
TEST(HelpTest, HelpShowsNoParserNotation) {
    // The word boundaries keep INT from matching inside a longer word such as PRINT. The other
    // alternatives catch set and range notation, repeat counts such as (2x) or " x 2", and the
    // labels for option dependencies.
    const std::regex internals(
        R"(\b(TEXT|FLOAT|UINT|INT|VALUE)\b|:\{|\(\d+x\)| in \[|Excludes:|Needs:| x \d)");
    std::vector<std::vector<std::string>> commands = every_command();
    // The empty entry becomes a plain mfpbox --help. Since --help is appended to each copy before
    // use, command.front() below is valid for this entry too.
    commands.push_back({});
    for (std::vector<std::string> command : commands) {
        command.push_back("--help");
        const RunResult r = run_args(command);
        std::smatch found;
        EXPECT_FALSE(std::regex_search(r.out, found, internals))
            << command.front() << ": " << found.str() << "\n"
            << r.out;
    }
    const RunResult sync = run_args({"sync", "--help"});
    for (const char* named : {"Usage: mfpbox sync [OPTIONS] [BOX... DIR]", "--timeout SECONDS",
                              "--type pdf|tiff|jpg|png (default pdf)", "--jobs N (default 2)",
                              "  Trust (https):", "--password-file FILE"}) {
        EXPECT_NE(sync.out.find(named), std::string::npos) << named << "\n" << sync.out;
    }
}

std::string read_text(const std::string& path) {
    // A file that cannot be opened gives an empty string and no error, so callers have to notice
    // the emptiness.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(HelpTest, TheManualPagesAreMadeFromTheProgram) {
#ifndef MFPBOX_MAN_DIR
    GTEST_SKIP() << "help2man was not found at build time";
#else
    const std::string page = read_text(MFPBOX_MAN_DIR "/mfpbox.1");
    ASSERT_FALSE(page.empty()) << MFPBOX_MAN_DIR;
    // The pages are roff source, where a literal hyphen is written as a backslash and a dash. That
    // is why --timeout is looked for in escaped form.
    for (const char* piece : {".TH MFPBOX", "config.toml", "password_command", "known_devices",
                              "MFPBOX_PASSWORD", "\\-\\-timeout", "thumbs", "130"}) {
        EXPECT_NE(page.find(piece), std::string::npos) << piece;
    }
    // A page per command, each listed under the main page's SEE ALSO.
    for (const std::string& command : commands_after({})) {
        // help is offered as a command but is not expected to have a page; each other command is.
        if (command == "help") continue;
        SCOPED_TRACE(command);
        const std::string own = read_text(MFPBOX_MAN_DIR "/mfpbox-" + command + ".1");
        std::string upper = command;
        // The cast to unsigned char matters because toupper is undefined for negative values other
        // than EOF.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(own.find(".TH MFPBOX-" + upper), std::string::npos) << own.substr(0, 300);
        // For sync these three checks want a NAME section starting "mfpbox-sync \- ", the command
        // in italics in its own page, and "mfpbox\-sync (1)" in the main page. The hyphen in the
        // name is plain in the first and escaped in the last.
        EXPECT_NE(own.find(".SH NAME\nmfpbox-" + command + " \\- "), std::string::npos);
        EXPECT_NE(own.find("\\fI\\," + command + " \\/"), std::string::npos);
        EXPECT_NE(page.find("mfpbox\\-" + command + " (1)"), std::string::npos);
    }
#endif
}

}  // namespace
}  // namespace mfpbox::testing
