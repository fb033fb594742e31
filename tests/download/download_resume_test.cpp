#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download/download_fixture.h"

// A page whose transfer drops half-way is fetched within the same job: the
// rest with a Range where the device honours it, the whole page again where
// it does not; either way its bytes are the device's, exactly.

namespace tarnwick::testing {
namespace {

using DownloadResumeTest = DownloadTest;

TEST_F(DownloadResumeTest, ADroppedPageIsResumedOrFetchedAgainWithinTheJob) {
    constexpr std::uint64_t kSize = 300000;
    constexpr std::uint64_t kCut = 200000;  // three blocks written, one in hand
    emulator_.device().set_download_size(kSize);
    struct Case {
        const char* what;
        bool range_honoured;
    };
    const Case cases[] = {{"the device answers 206", true}, {"the device ignores Range", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emulator_.file_recorder().clear();
        emulator_.arm_file(mfpemu::Misbehaviour::drop_mid_body(kCut));
        if (!c.range_honoured) emulator_.arm_file(mfpemu::Misbehaviour::ignore_range());
        const int id = download();
        ASSERT_TRUE(jobs_.wait_finals(id));

        const auto finals = finals_of(id);
        ASSERT_EQ(finals.size(), 1u);
        EXPECT_EQ(finals[0].result_code, RESULT_CODE_SUCCESS);
        const std::string local = dir_ + "/user_box_1_report_1.PDF";
        EXPECT_EQ(finals[0].local_path, local);
        EXPECT_TRUE(same_bytes(file_bytes(local), last_job().file.bytes()));
        EXPECT_EQ(files(), std::vector<std::string>{"user_box_1_report_1.PDF"});
        EXPECT_EQ(last_job().job_result, "finish");

        const auto gets = emulator_.file_requests();
        ASSERT_EQ(gets.size(), 2u);
        EXPECT_EQ(gets[0].header("Range"), "");
        EXPECT_EQ(gets[1].header("Range"), "bytes=" + std::to_string(kCut) + "-");
        // Resumed, the notices run on as if nothing broke; fetched again, they
        // start over.
        std::vector<unsigned int> sizes;
        for (const JobResult& r : notices_of(id, DAWNLOAD_STATUS_RECEIVING)) {
            sizes.push_back(r.progress_size);
        }
        const std::vector<unsigned int> unbroken = {65536, 131072, 196608, 262144, 300000};
        if (c.range_honoured) {
            EXPECT_EQ(sizes, unbroken);
        } else {
            ASSERT_EQ(sizes.size(), 3 + unbroken.size());
            EXPECT_EQ(std::vector<unsigned int>(sizes.begin() + 3, sizes.end()), unbroken);
        }
    }
}

}  // namespace
}  // namespace tarnwick::testing
