#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "download/download_fixture.h"

namespace tarnwick::testing {
namespace {

using DownloadFailureMatrix = DownloadTest;

// The file's GET is cut after n bytes, for n rising through the block
// boundaries of the transfer, and finally left whole. Every run ends in
// exactly one result; a cut one keeps what was written before the cut, every
// byte of it announced, at most one block short of what arrived.
TEST_F(DownloadFailureMatrix, FileCutAfterNBytesUntilItGetsThrough) {
    constexpr std::uint64_t kSize = 150000;
    constexpr std::uint64_t kBlock = 65536;
    emulator_.device().set_download_size(kSize);
    const std::string local = dir_ + "/user_box_1_report_1.PDF";
    const std::optional<std::uint64_t> cuts[] = {1,           4096,       kBlock - 1,     kBlock,
                                                 kBlock + 1,  2 * kBlock, 2 * kBlock + 1, kSize - 1,
                                                 std::nullopt};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut ? "cut after " + std::to_string(*cut) : std::string("whole file"));
        if (cut) emulator_.arm_file(mfpemu::Misbehaviour::drop_mid_body(*cut));
        const int id = download();
        ASSERT_TRUE(jobs_.wait_finals(id));
        barrier();

        const mfpemu::DownloadJob job = last_job();
        auto finals = finals_of(id);
        ASSERT_EQ(finals.size(), 1u);
        EXPECT_FALSE(results_of(id).back().is_progress());
        const std::string bytes = file_bytes(local);
        auto receiving = notices_of(id, DAWNLOAD_STATUS_RECEIVING);
        const unsigned int announced = receiving.empty() ? 0 : receiving.back().progress_size;
        EXPECT_EQ(announced, bytes.size()) << "every block written is announced, and only those";
        if (!cut) {
            EXPECT_EQ(finals[0].result_code, RESULT_CODE_SUCCESS);
            EXPECT_EQ(finals[0].local_path, local);
            EXPECT_TRUE(same_bytes(bytes, job.file.bytes()));
            EXPECT_EQ(job.job_result, "finish");
            continue;
        }
        EXPECT_EQ(finals[0].result_code, RESULT_CODE_HTTP_ERROR);
        EXPECT_EQ(finals[0].error_msg, job.path);
        EXPECT_FALSE(job.ended) << "no finishDownload after a failed transfer";
        EXPECT_LE(bytes.size(), *cut);
        EXPECT_GE(bytes.size() + kBlock, *cut + 1) << "more than one block lost";
        EXPECT_TRUE(same_bytes(bytes, job.file.bytes(0, bytes.size())));
    }
}

}  // namespace
}  // namespace tarnwick::testing
