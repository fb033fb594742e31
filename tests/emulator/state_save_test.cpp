// How the state is saved, seen from outside: the program's system calls in
// order (traced with strace), and a save whose rename fails.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "mfpemu/emulator.h"
#include "mfpemu/state_file.h"
#include "soap_post.h"
#include "support/child_process.h"
#include "temp_dir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using mfpemu_test::call;
using mfpemu_test::p;
using tarnwick::testing::ChildOptions;
using tarnwick::testing::ChildProcess;

// One traced call: "fsync PATH" or "rename FROM TO".
struct Call {
    std::string name;
    std::string path;
    std::string to;
};

// The fsync and rename calls of an strace -f -y log, in the order they began.
std::vector<Call> calls_of(const std::string& log) {
    static const std::regex kFsync(R"(\bf(?:data)?sync\(\d+<([^>]*)>)");
    static const std::regex kRename(
        R"re(\brename(?:at2?)?\((?:\w+, )?"([^"]*)", (?:\w+, )?"([^"]*)")re");
    std::vector<Call> calls;
    std::istringstream lines(log);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (line.find("resumed>") != std::string::npos) continue;  // begun on an earlier line
        if (std::regex_search(line, m, kFsync)) calls.push_back({"fsync", m[1], ""});
        if (std::regex_search(line, m, kRename)) calls.push_back({"rename", m[1], m[2]});
    }
    return calls;
}

std::map<std::string, std::string> environment_with(const std::string& name,
                                                    const std::string& value) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env[name] = value;
    return env;
}

// Every save the program makes writes a temporary file, flushes it to disk,
// renames it over the state file and flushes the directory, in that order: a
// crash at any moment leaves the old state or the new one, whole.
TEST(EmulatorStateSave, FlushesTheNewFileBeforeTheRenameAndTheDirectoryAfter) {
    mfpemu_test::TempDir dir;
    const std::string state = dir.file("state");
    const std::string trace = dir.file("trace");
    ChildOptions options;
    options.argv = {"strace",
                    "-f",
                    "-y",
                    "-qq",
                    "-o",
                    trace,
                    "-e",
                    "trace=fsync,fdatasync,rename,renameat,renameat2",
                    MFP_EMULATOR_PROGRAM,
                    "--state",
                    state,
                    "--seconds",
                    "120"};
    // LeakSanitizer cannot run under ptrace.
    options.env = environment_with("ASAN_OPTIONS", "detect_leaks=0");
    ChildProcess traced(options);
    const std::string first = traced.read_line(60s).value_or("");
    ASSERT_EQ(first.rfind("listening on ", 0), 0u) << first << traced.err();
    const std::string endpoint = "http://" + first.substr(13) + "/SOAP/BoxService";
    auto created = call(endpoint, "createBox",
                        mfpemu_test::kAccount + p("BoxKind", "user_box") + p("BoxName", "Kept") +
                            p("BoxNameKana", "") + p("BoxNumber", "7") + p("BoxOwnerID", "1") +
                            p("SecurityOption", "public") + p("BoxPassword", "") +
                            p("AutoDelete", "0") + p("DiskQuota", "0"));
    ASSERT_EQ(created.status, 200) << created.body;
    // Stopped as a user would stop it: the emulator is strace's child.
    const std::string pid = std::to_string(traced.pid());
    const std::string children =
        mfpemu_test::read_file("/proc/" + pid + "/task/" + pid + "/children");
    ASSERT_NE(children, "");
    ::kill(static_cast<pid_t>(std::stol(children)), SIGTERM);
    ASSERT_EQ(traced.wait(30s), 0) << traced.err();

    const std::vector<Call> calls = calls_of(mfpemu_test::read_file(trace));
    const std::string target = mfpemu::state_file_path(state);
    int saves = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].name != "rename" || calls[i].to != target) continue;
        SCOPED_TRACE("save " + std::to_string(++saves) + " from " + calls[i].path);
        bool flushed_before = false;
        for (std::size_t j = 0; j < i; ++j) {
            flushed_before |= calls[j].name == "fsync" && calls[j].path == calls[i].path;
        }
        bool directory_after = false;
        for (std::size_t j = i + 1; j < calls.size() && !directory_after; ++j) {
            if (calls[j].name == "rename" && calls[j].to == target) break;  // the next save
            directory_after = calls[j].name == "fsync" && calls[j].path == state;
        }
        EXPECT_TRUE(flushed_before) << "renamed before its bytes were on disk";
        EXPECT_TRUE(directory_after) << "the rename was not made durable";
    }
    EXPECT_EQ(saves, 2) << "the first state, then the one with box 7\n"
                        << mfpemu_test::read_file(trace);
}

// A rename that fails is a failed save: the caller hears of it, the
// temporary file goes, and what stands under the state file's name is untouched.
TEST(EmulatorStateSave, ARenameThatFailsIsAFailedSave) {
    mfpemu_test::TempDir dir;
    mfpemu::EmulatorOptions options;
    options.demo = true;
    options.state_directory = dir.file("state");
    mfpemu::Emulator emu(options);
    // A directory of the state file's name, not empty: no rename can replace it.
    const std::string target = mfpemu::state_file_path(options.state_directory);
    std::filesystem::remove(target);
    std::filesystem::create_directory(target);
    mfpemu_test::write_file(target + "/kept", "kept");

    EXPECT_THROW(emu.save_state(), mfpemu::StateFileError);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(options.state_directory)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"state.json"}) << "a temporary file was left";
    EXPECT_EQ(mfpemu_test::read_file(target + "/kept"), "kept");
}

}  // namespace
