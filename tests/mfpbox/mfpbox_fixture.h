/*
 * Gives each test an emulator inside the test process and a scratch directory, and runs the real
 * program as a child against that emulator. Because the device lives in this process, a test can
 * set it up before a run and inspect what it received afterwards. SetUp() must run before the
 * helpers are used, so a derived fixture that overrides it calls it first.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mfpbox_runner.h"
#include "mfpemu/emulator.h"

namespace mfpbox::testing {

// An emulator with the demonstration data in this process, and a scratch
// directory that is removed afterwards.
class MfpboxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mfpemu::seed_demo(emulator_.device());
        // Process id and test name together keep tests that run in parallel out of each other's
        // directories.
        scratch_ = std::filesystem::temp_directory_path() /
                   ("mfpbox-test-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left behind.
        std::filesystem::remove_all(scratch_);
        std::filesystem::create_directories(scratch_);
    }
    void TearDown() override { std::filesystem::remove_all(scratch_); }

    // "-d 127.0.0.1:PORT" followed by args.
    RunOptions on_device(std::vector<std::string> args) const {
        RunOptions options;
        // The address goes first, so args may start with further global options or with the
        // command.
        options.args = {"-d", emulator_.address()};
        options.args.insert(options.args.end(), args.begin(), args.end());
        return options;
    }
    RunResult run(std::vector<std::string> args) const {
        return run_piped(on_device(std::move(args)));
    }

    // Returns the full path, ready to pass as an argument; the file is closed by then.
    std::string write_file(const std::string& name, const std::string& text) const {
        const std::string path = (scratch_ / name).string();
        std::ofstream(path) << text;
        return path;
    }

    mfpemu::Emulator emulator_;
    std::filesystem::path scratch_;
};

// What a run printed, for failure messages.
inline std::string shown(const RunResult& r) {
    return "exit " + std::to_string(r.exit_code) + " signal " + std::to_string(r.signal) +
           (r.timed_out ? " (timed out)" : "") + "\n--- stdout\n" + r.out + "\n--- stderr\n" +
           r.err;
}

}  // namespace mfpbox::testing
