#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "download/download_fixture.h"
#include "support/log_waiter.h"

namespace tarnwick::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class DownloadWaitTest : public DownloadTest {
  protected:
    // The arrival times of the device's status polls, from its own record.
    std::vector<Clock::time_point> poll_times() const {
        std::vector<Clock::time_point> out;
        for (const auto& record : emulator_.requests()) {
            if (record.method == "getDownloadStatus") out.push_back(record.received_at);
        }
        return out;
    }
    // When the job started, from the device's record.
    Clock::time_point start_time() const {
        for (const auto& record : emulator_.requests()) {
            if (record.method == "download") return record.received_at;
        }
        return {};
    }
};

// Ten seconds to the first poll: only a wait that the cancel ends can pass.
TEST_F(DownloadWaitTest, CancelDuringTheWaitEndsTheRequestAtOnce) {
    client_->set_download_check_interval_msec(10000);
    LogWaiter waiting;
    const int id = download();
    ASSERT_TRUE(waiting.wait_for("STEP.2 - wait[10000]msec"));
    const Clock::time_point cancelled = Clock::now();
    ASSERT_TRUE(client_->cancel_request(id));
    ASSERT_TRUE(jobs_.wait_finals(id, 1, milliseconds(9000)));
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - cancelled);
    EXPECT_LT(took.count(), 2000);

    auto finals = finals_of(id);
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0].result_code, RESULT_CODE_CANCEL);
    EXPECT_TRUE(finals[0].local_path.empty());
    EXPECT_EQ(methods(), (std::vector<std::string>{"download", "finishDownload"}));
    EXPECT_EQ(last_job().job_result, "cancel");
    EXPECT_EQ(last_job().polls, 0u);
}

// The device holds back its answer to the file's GET for a minute: only a
// transfer that sees the cancel while it waits for the answer ends in time.
TEST_F(DownloadWaitTest, CancelWhileTheDeviceHoldsBackTheFileEndsTheTransfer) {
    emulator_.arm_file(mfpemu::Misbehaviour::delayed(std::chrono::seconds(60)));
    const int id = download();
    ASSERT_TRUE(emulator_.file_recorder().wait_for_count(1, milliseconds(9000)));
    ASSERT_TRUE(client_->cancel_request(id));
    ASSERT_TRUE(jobs_.wait_finals(id, 1, milliseconds(9000)));
    auto finals = finals_of(id);
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0].result_code, RESULT_CODE_CANCEL);
    EXPECT_TRUE(finals[0].local_path.empty());
    EXPECT_EQ(last_job().job_result, "cancel");
    EXPECT_TRUE(files().empty());
}

// The device's record shows one poll per interval, each one interval after
// the previous answer: no rounding up of the interval, and no extra poll.
TEST_F(DownloadWaitTest, PollsComeAtTheIntervalSet) {
    constexpr int kInterval = 250;
    // Far below the 100 ms steps of a stepped wait, well above a loopback
    // round trip under a sanitizer.
    constexpr int kSlack = 45;
    emulator_.device().set_job_script({"running", "running", "running", "finish"});
    client_->set_download_check_interval_msec(kInterval);
    const int id = download();
    ASSERT_TRUE(jobs_.wait_finals(id));
    ASSERT_EQ(finals_of(id)[0].result_code, RESULT_CODE_SUCCESS);

    std::vector<Clock::time_point> polls = poll_times();
    ASSERT_EQ(polls.size(), 4u);
    EXPECT_EQ(last_job().polls, 4u);
    EXPECT_EQ(notices_of(id, DAWNLOAD_STATUS_WAITING).size(), 3u);
    Clock::time_point previous = start_time();
    std::vector<long long> gaps;
    for (const Clock::time_point& poll : polls) {
        const auto gap = std::chrono::duration_cast<milliseconds>(poll - previous).count();
        EXPECT_GE(gap, kInterval - 1);
        gaps.push_back(gap);
        previous = poll;
    }
    // A wait rounded up would lengthen every gap; one poll held up by a busy
    // machine lengthens one. The middle gap tells them apart.
    std::sort(gaps.begin(), gaps.end());
    EXPECT_LT(gaps[gaps.size() / 2], kInterval + kSlack);
}

}  // namespace
}  // namespace tarnwick::testing
