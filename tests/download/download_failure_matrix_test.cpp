#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "download/download_fixture.h"
#include "network/http_file_transfer.h"

namespace tarnwick::testing {
namespace {

using DownloadFailureMatrix = DownloadTest;

// The file's GET is cut after n bytes, for n rising through the block
// boundaries of the transfer. Cut once, the transfer is taken up again (this
// server ignores Range, so it starts over) and the file arrives whole; cut on
// every attempt, the job fails with exactly one result and leaves the earlier
// file of the name as it was, with no temporary file beside it.
TEST_F(DownloadFailureMatrix, FileCutAfterNBytesIsFetchedAgainOrLeavesTheEarlierFile) {
    constexpr std::uint64_t kSize = 150000;
    constexpr std::uint64_t kBlock = 65536;
    emulator_.device().set_download_size(kSize);
    const std::string name = "user_box_1_report_1.PDF";
    const std::string local = dir_ + "/" + name;
    const std::string earlier = "an earlier download of this page";
    const std::uint64_t cuts[] = {1,          4096,       kBlock - 1,     kBlock,
                                  kBlock + 1, 2 * kBlock, 2 * kBlock + 1, kSize - 1};
    for (const bool every_attempt : {false, true}) {
        for (const std::uint64_t cut : cuts) {
            SCOPED_TRACE("cut after " + std::to_string(cut) +
                         (every_attempt ? " on every attempt" : " once"));
            std::ofstream(local, std::ios::binary) << earlier;
            emulator_.arm_file(mfpemu::Misbehaviour::drop_mid_body(cut),
                               every_attempt ? HttpFileTransfer::kMaxAttempts : 1);
            const int id = download();
            ASSERT_TRUE(jobs_.wait_finals(id));
            barrier();

            const mfpemu::DownloadJob job = last_job();
            auto finals = finals_of(id);
            ASSERT_EQ(finals.size(), 1u);
            EXPECT_FALSE(results_of(id).back().is_progress());
            EXPECT_EQ(files(), std::vector<std::string>{name}) << "no temporary file left";
            const std::string bytes = file_bytes(local);
            if (!every_attempt) {
                EXPECT_EQ(finals[0].result_code, RESULT_CODE_SUCCESS);
                EXPECT_EQ(finals[0].local_path, local);
                EXPECT_TRUE(same_bytes(bytes, job.file.bytes()));
                auto receiving = notices_of(id, DAWNLOAD_STATUS_RECEIVING);
                ASSERT_FALSE(receiving.empty());
                EXPECT_EQ(receiving.back().progress_size, kSize);
                EXPECT_EQ(job.job_result, "finish");
                continue;
            }
            EXPECT_EQ(finals[0].result_code, RESULT_CODE_HTTP_ERROR);
            EXPECT_EQ(finals[0].error_msg, job.path);
            EXPECT_FALSE(job.ended) << "no finishDownload after a failed transfer";
            EXPECT_EQ(bytes, earlier);
        }
    }
}

}  // namespace
}  // namespace tarnwick::testing
