#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "download/download_fixture.h"

namespace tarnwick::testing {
namespace {

using DownloadFailureMatrix = DownloadTest;

// The file's GET is cut after n bytes, for n rising through the block
// boundaries of the transfer until the whole file gets through. Every run
// ends in exactly one result; a cut one leaves the bytes received so far.
TEST_F(DownloadFailureMatrix, FileCutAfterNBytesUntilItGetsThrough) {
    constexpr std::uint64_t kSize = 150000;
    emulator_.device().set_download_size(kSize);
    const std::string local = dir_ + "/user_box_1_report_1.PDF";
    const std::uint64_t cuts[] = {1,      4096,       65535,     65536, 65537,
                                  131072, kSize - 1, kSize};
    bool got_through = false;
    for (std::uint64_t n : cuts) {
        SCOPED_TRACE("cut after " + std::to_string(n));
        emulator_.arm_file(mfpemu::Misbehaviour::drop_mid_body(n));
        const int id = download();
        ASSERT_TRUE(jobs_.wait_finals(id));
        barrier();

        const mfpemu::DownloadJob job = last_job();
        auto finals = finals_of(id);
        ASSERT_EQ(finals.size(), 1u);
        EXPECT_FALSE(results_of(id).back().is_progress());
        const std::string bytes = file_bytes(local);
        if (finals[0].result_code == RESULT_CODE_SUCCESS) {
            got_through = true;
            EXPECT_EQ(n, kSize) << "a cut file reported as received";
            EXPECT_EQ(finals[0].local_path, local);
            EXPECT_EQ(bytes, job.file.bytes());
            EXPECT_EQ(job.job_result, "finish");
            break;
        }
        EXPECT_EQ(finals[0].result_code, RESULT_CODE_HTTP_ERROR);
        EXPECT_EQ(finals[0].error_msg, job.path);
        EXPECT_FALSE(job.ended) << "no finishDownload after a failed transfer";
        EXPECT_EQ(bytes.size(), n);
        EXPECT_EQ(bytes, job.file.bytes(0, n));
        // Every block written was announced, and nothing beyond it.
        auto receiving = notices_of(id, DAWNLOAD_STATUS_RECEIVING);
        const unsigned int announced = receiving.empty() ? 0 : receiving.back().progress_size;
        EXPECT_EQ(announced, n);
    }
    EXPECT_TRUE(got_through);
}

}  // namespace
}  // namespace tarnwick::testing
