#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "download/download_fixture.h"
#include "support/log_capture.h"

namespace tarnwick::testing {
namespace {

using Strings = std::vector<std::string>;

class DownloadCallbackTest : public DownloadTest {};

// A handler that throws inside a progress notice: the job goes on, finishes
// with the device and delivers its final result.
TEST_F(DownloadCallbackTest, NoticeThatThrowsStillEndsTheJob) {
    for (bool standard : {true, false}) {
        SCOPED_TRACE(standard ? "std::runtime_error" : "int");
        LogCapture log;
        jobs_.on_delivery([standard](const JobResult& r, std::size_t) {
            if (!r.is_progress()) return;
            if (standard) throw std::runtime_error("notice failed");
            throw 3;
        });
        const int id = download();
        ASSERT_TRUE(jobs_.wait_finals(id));
        auto finals = finals_of(id);
        ASSERT_EQ(finals.size(), 1u);
        EXPECT_EQ(finals[0].result_code, RESULT_CODE_SUCCESS);
        EXPECT_FALSE(finals[0].local_path.empty());
        EXPECT_EQ(last_job().job_result, "finish");
        // The default 150,000 bytes: three notices, each caught and logged.
        EXPECT_EQ(log.messages_at("ERR  ").size(), 3u);
        EXPECT_TRUE(log.contains("SoapThread::deliver() callback of reqID[" + std::to_string(id) +
                                 "] threw"));
        jobs_.on_delivery(nullptr);
    }
}

}  // namespace
}  // namespace tarnwick::testing
