/*
 * Runs one download per case against the emulated device, with a byte cap or a deadline the
 * transfer cannot meet, and checks the outcome in the results, the log, the device's job record
 * and the download directory. Both cases run in turn on the same client, emulator and directory,
 * so the second starts from the settings the first left behind.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "download/download_fixture.h"
#include "support/log_capture.h"

// The client's download bounds, as the caller sees them: one final result
// that names the bound, no finishDownload, and the earlier file of the name
// as it was.

namespace tarnwick::testing {
namespace {

using DownloadLimitsTest = DownloadTest;

TEST_F(DownloadLimitsTest, ABoundHitEndsTheJobWithAResultNamingIt) {
    const std::string name = "user_box_1_report_1.PDF";
    const std::string local = dir_ + "/" + name;
    struct Case {
        const char* what;
        std::function<void()> arrange;
        RESULT_CODE code;
        SOAP_RESULT_CODE error_code;
        std::string message;  // before ": " and the device's path
    };
    const Case cases[] = {
        {"byte cap",
         [&] {
             // The file is 100000 bytes over the cap, so a complete transfer cannot stay within
             // it.
             emulator_.device().set_download_size(300000);
             client_->set_max_download_bytes(200000);
         },
         RESULT_CODE_CLIENT_ERROR, SOAP_RESULT_CODE_CLIENT_ERROR,
         "larger than 200000 bytes (set_max_download_bytes)"},
        {"deadline",
         [&] {
             // Clears the 200000 cap left by the case before; the device is still set to 300000
             // bytes, and only the deadline may end this job.
             client_->set_max_download_bytes(0);
             client_->set_download_timeout_msec(200);
             emulator_.arm_file(mfpemu::Misbehaviour::delayed(std::chrono::seconds(20)));
         },
         RESULT_CODE_TIMEOUT, SOAP_RESULT_CODE_HTTP_ERROR,
         "not complete within 200 ms (set_download_timeout_msec)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the download starts.
        std::ofstream(local, std::ios::binary) << "earlier";
        c.arrange();
        LogCapture log;
        const int id = download();
        ASSERT_TRUE(jobs_.wait_finals(id));
        barrier();

        const auto finals = finals_of(id);
        ASSERT_EQ(finals.size(), 1u);
        EXPECT_EQ(finals[0].result_code, c.code);
        EXPECT_EQ(finals[0].fault_string, "HTTP - Get Command");
        EXPECT_EQ(finals[0].error_code, c.error_code);
        EXPECT_EQ(finals[0].error_msg, c.message + ": " + last_job().path);
        EXPECT_TRUE(log.has_message("httpClient::get_file() Limit-ERROR: " + c.message));
        EXPECT_FALSE(last_job().ended) << "no finishDownload after a failed transfer";
        // The exact list also shows that no partial or temporary file stays beside the earlier
        // one.
        EXPECT_EQ(files(), std::vector<std::string>{name});
        EXPECT_EQ(file_bytes(local), "earlier");
    }
}

}  // namespace
}  // namespace tarnwick::testing
