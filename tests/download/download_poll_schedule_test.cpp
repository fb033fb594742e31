#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "download/download_fixture.h"
#include "support/log_waiter.h"

namespace tarnwick::testing {
namespace {

using std::chrono::milliseconds;

class PollScheduleTest : public DownloadTest {
  protected:
    // The status polls the device has answered so far, from its record.
    std::size_t polls() const {
        std::size_t n = 0;
        for (const auto& record : emulator_.requests()) n += record.method == "getDownloadStatus";
        return n;
    }

    // Downloads `jobs` pages one after the other; `made`: the device's polls
    // for them.
    void run_jobs(int jobs, std::size_t& made) {
        const std::size_t before = polls();
        for (int i = 0; i < jobs; ++i) {
            const int id = download("report", 1 + i % 3, IMAGE_TYPE_PNG);
            EXPECT_TRUE(jobs_.wait_finals(id, 1, milliseconds(30000)));
            const auto finals = finals_of(id);
            ASSERT_EQ(finals.size(), 1u) << "job " << i;
            EXPECT_EQ(finals[0].result_code, RESULT_CODE_SUCCESS);
        }
        made = polls() - before;
    }
};

TEST_F(PollScheduleTest, FixedIsTheDefaultAndOnlyKnownValuesAreTaken) {
    EXPECT_EQ(client_->get_download_poll_schedule(), DOWNLOAD_POLL_SCHEDULE_FIXED);
    EXPECT_TRUE(client_->set_download_poll_schedule(DOWNLOAD_POLL_SCHEDULE_ADAPTIVE));
    LogWaiter refused;
    EXPECT_FALSE(client_->set_download_poll_schedule(static_cast<DOWNLOAD_POLL_SCHEDULE>(7)));
    EXPECT_TRUE(refused.wait_for("Invalid parameter [download poll schedule]"));
    EXPECT_EQ(client_->get_download_poll_schedule(), DOWNLOAD_POLL_SCHEDULE_ADAPTIVE);
}

// With ten minutes to the interval's end, only a poll sent right after the
// start lets the job end; then it ends with that one poll.
TEST_F(PollScheduleTest, AdaptivePollsRightAfterTheStart) {
    client_->set_download_check_interval_msec(600000);
    ASSERT_TRUE(client_->set_download_poll_schedule(DOWNLOAD_POLL_SCHEDULE_ADAPTIVE));
    const int id = download();
    ASSERT_TRUE(jobs_.wait_finals(id, 1, milliseconds(30000)));
    const auto finals = finals_of(id);
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0].result_code, RESULT_CODE_SUCCESS);
    EXPECT_TRUE(exists(finals[0].local_path));
    EXPECT_EQ(methods(),
              (std::vector<std::string>{"download", "getDownloadStatus", "finishDownload"}));
    EXPECT_EQ(last_job().polls, 1u);
    EXPECT_EQ(notices_of(id, DAWNLOAD_STATUS_WAITING).size(), 0u);
}

// A running job still gets one waiting notice per "running" answer; the polls
// after the first come at intervals that grow from 2 ms, so that the job ends
// long before the ten minutes of its check interval.
TEST_F(PollScheduleTest, AdaptiveDeliversAWaitingNoticePerRunningAnswer) {
    client_->set_download_check_interval_msec(600000);
    ASSERT_TRUE(client_->set_download_poll_schedule(DOWNLOAD_POLL_SCHEDULE_ADAPTIVE));
    emulator_.device().set_job_script({"running", "running", "running", "finish"});
    const int id = download();
    ASSERT_TRUE(jobs_.wait_finals(id, 1, milliseconds(30000)));
    EXPECT_EQ(finals_of(id).at(0).result_code, RESULT_CODE_SUCCESS);
    EXPECT_EQ(last_job().polls, 4u);
    EXPECT_EQ(notices_of(id, DAWNLOAD_STATUS_WAITING).size(), 3u);
}

// A device that takes longer than the interval to prepare each file: over a
// run of jobs the adaptive schedule, which polls the first job at once and
// learns from it, makes at most 1.5 times the polls of the fixed one.
TEST_F(PollScheduleTest, AdaptiveOnASlowDeviceKeepsToTheFixedSchedulesPolls) {
    constexpr int kJobs = 8;
    client_->set_download_check_interval_msec(40);
    emulator_.device().set_prepare_time(milliseconds(100));
    ASSERT_TRUE(client_->set_download_poll_schedule(DOWNLOAD_POLL_SCHEDULE_ADAPTIVE));
    std::size_t adaptive = 0;
    ASSERT_NO_FATAL_FAILURE(run_jobs(kJobs, adaptive));
    ASSERT_TRUE(client_->set_download_poll_schedule(DOWNLOAD_POLL_SCHEDULE_FIXED));
    std::size_t fixed = 0;
    ASSERT_NO_FATAL_FAILURE(run_jobs(kJobs, fixed));
    EXPECT_LE(static_cast<double>(adaptive), 1.5 * static_cast<double>(fixed))
        << "adaptive " << adaptive << " polls, fixed " << fixed;
}

// A job waiting for a learnt, long preparation still ends at once when it is
// cancelled.
TEST_F(PollScheduleTest, CancelEndsAnAdaptiveWait) {
    client_->set_download_check_interval_msec(600000);
    ASSERT_TRUE(client_->set_download_poll_schedule(DOWNLOAD_POLL_SCHEDULE_ADAPTIVE));
    emulator_.device().set_job_script({"running"});
    LogWaiter waiting;
    const int id = download();
    // The fourth wait is past the growing steps' first ones.
    ASSERT_TRUE(waiting.wait_for("STEP.2 - wait[600000]msec", 4));
    ASSERT_TRUE(client_->cancel_request(id));
    ASSERT_TRUE(jobs_.wait_finals(id, 1, milliseconds(30000)));
    EXPECT_EQ(finals_of(id).at(0).result_code, RESULT_CODE_CANCEL);
    EXPECT_EQ(last_job().job_result, "cancel");
}

}  // namespace
}  // namespace tarnwick::testing
