#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "download/download_fixture.h"

namespace tarnwick::testing {
namespace {

// A main loop that does not look at its window until the job has told the
// device it is over: the notices did not hold the worker, the loop then sees
// the latest figures once, and the final result once.
TEST_F(DownloadTest, SlowMainLoopSeesTheLatestFiguresAndEveryFinalOnce) {
    constexpr std::uint64_t kSize = 32 * 65536 + 100;
    emulator_.device().set_download_size(kSize);
    struct Seen {
        bool progress;
        int req_id;
        RESULT_CODE code;
        unsigned int progress_size;
    };
    std::vector<Seen> seen;
    QueuedResultWindow window([&](unsigned int, std::uintptr_t, std::intptr_t l) {
        const auto* result = reinterpret_cast<const ResultInfo*>(l);
        const auto* notice = dynamic_cast<const ResultInfo_DownloadProgress*>(result);
        seen.push_back({notice != nullptr, result->get_req_id(), result->get_result_code(),
                        notice ? notice->get_progress_size() : 0u});
    });
    client_->set_callback_window_handle(&window);
    const int id = download();
    // download, getDownloadStatus, finishDownload: all sent before the loop
    // has handled a single message.
    ASSERT_TRUE(emulator_.wait_for_request(3, std::chrono::seconds(20)).has_value());
    EXPECT_EQ(emulator_.requests().back().method, "finishDownload");
    while (seen.empty() || seen.back().progress) {
        ASSERT_TRUE(window.wait_and_dispatch(20000));
    }
    window.dispatch_pending();
    client_->set_callback_window_handle(&jobs_);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].progress);
    EXPECT_EQ(seen[0].progress_size, kSize);
    EXPECT_FALSE(seen[1].progress);
    EXPECT_EQ(seen[1].req_id, id);
    EXPECT_EQ(seen[1].code, RESULT_CODE_SUCCESS);
}

}  // namespace
}  // namespace tarnwick::testing
