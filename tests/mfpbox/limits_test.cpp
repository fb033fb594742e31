// The bounds of one file transfer: --max-time for its whole time, however
// steadily the device sends, and --max-filesize for its size; each ends the
// transfer with its own exit code and a line that names the option, and no
// file is kept.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "mfpbox_fixture.h"
#include "paced_relay.h"

namespace mfpbox::testing {
namespace {

namespace fs = std::filesystem;

class MfpboxLimitsTest : public MfpboxTest {
  protected:
    // The files a run left in dir, hidden ones (a partial download) included.
    static std::vector<std::string> files_in(const std::string& dir) {
        std::vector<std::string> names;
        if (!fs::exists(dir)) return names;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (entry.is_regular_file()) names.push_back(entry.path().string());
        }
        return names;
    }
};

TEST_F(MfpboxLimitsTest, MaxTimeEndsADeviceThatSendsSlowlyButSteadily) {
    // 2 MiB at 64 KiB/s: half a minute, far above the low-speed rule's 1 KiB/s.
    add_sized_document("slow", 2u << 20, 1);
    const PacedRelay slow(emulator_.port(), 8192, std::chrono::milliseconds(125));
    const std::string dir = (scratch_ / "out").string();
    RunOptions options;
    options.args = {"-d", slow.address(), "--max-time", "1.5", "get", "user/1", "slow", "--output-dir", dir};
    const auto started = std::chrono::steady_clock::now();
    const RunResult r = run_piped(options);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.exit_code, 75) << shown(r);
    EXPECT_NE(r.err.find("get user/1 slow page 1: the file transfer took longer than --max-time "
                         "(1.5 s), so no file was kept; give a longer --max-time SECONDS"),
              std::string::npos)
        << shown(r);
    EXPECT_EQ(files_in(dir), std::vector<std::string>{});
    // Ended by the bound, not by the end of the file.
    EXPECT_LT(took, std::chrono::seconds(20));
    // The device's file was being sent when the bound ended it.
    EXPECT_EQ(emulator_.file_requests().size(), 1u);
}

TEST_F(MfpboxLimitsTest, MaxFilesizeRefusesALargerFile) {
    add_sized_document("sized", 10000, 2);
    struct Case {
        const char* bound;
        int exit_code;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"10000", 0, ""},  // exactly the bound
        {"9999", 76, "larger than --max-filesize (9999 bytes), so no file was kept"},
        {"9k", 76, "larger than --max-filesize (9216 bytes)"},
        {"10k", 0, ""},
        {"0", 0, ""},  // no bound
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bound);
        const std::string dir = (scratch_ / (std::string("get-") + c.bound)).string();
        const RunResult r = run({"--max-filesize", c.bound, "get", "user/1", "sized", "--output-dir", dir});
        EXPECT_EQ(r.exit_code, c.exit_code) << shown(r);
        if (c.exit_code == 0) {
            ASSERT_EQ(files_in(dir).size(), 1u) << shown(r);
            EXPECT_EQ(fs::file_size(files_in(dir)[0]), 10000u);
        } else {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << shown(r);
            EXPECT_NE(r.err.find("; give a larger --max-filesize BYTES (0: no limit)"),
                      std::string::npos)
                << shown(r);
            EXPECT_EQ(files_in(dir), std::vector<std::string>{});
        }
    }
    // sync's own clients get the bound too: the document fails and stays.
    const std::string synced = (scratch_ / "sync").string();
    const RunResult r = run({"--max-filesize", "9999", "sync", "--type", "png", "user/1", synced});
    EXPECT_EQ(r.exit_code, 76) << shown(r);
    EXPECT_NE(r.err.find("larger than --max-filesize (9999 bytes)"), std::string::npos) << shown(r);
    EXPECT_TRUE(emulator_.device().document(mfpemu::BoxKind::User, "1", "sized").has_value());
}

TEST_F(MfpboxLimitsTest, BoundsThatAreNoNumbersAreRefused) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--max-filesize", "ten"},
             {"--max-filesize", "5T"},
             {"--max-filesize", "-1"},
             {"--max-filesize", "99999999999999G"},
             {"--max-time", "-1"},
             {"--max-time", "nan"},
             {"--max-time", "5000000"},
         }) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        std::vector<std::string> line = args;
        line.push_back("users");
        const RunResult r = run(line);
        EXPECT_EQ(r.exit_code, 64) << shown(r);
        EXPECT_NE(r.err.find(args[0]), std::string::npos) << shown(r);
        EXPECT_EQ(emulator_.request_count(), 0u);
    }
}

}  // namespace
}  // namespace mfpbox::testing
