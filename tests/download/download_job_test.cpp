/*
 * Drives download and preview jobs through their whole course: the start call, the status polls
 * with a wait before each, the transfer of the file, the finish call and one final result. A test
 * first gives the emulator a status script or a fault, queues the job and waits for its final
 * result. Only then does it compare the deliveries, the calls received, the device's job record,
 * the log and the directory. Where a job must be caught midway, a delivery handler, a LogWaiter or
 * a wait for a notice marks the point. A barrier request shows that no later call of the job
 * follows.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "download/download_fixture.h"
#include "operations/operations_fixture.h"
#include "support/log_capture.h"
#include "support/log_waiter.h"

namespace tarnwick::testing {
namespace {

using Strings = std::vector<std::string>;

// The job's own log lines.
Strings job_lines(const LogCapture& log) {
    Strings out;
    for (const std::string& m : log.messages()) {
        // With a start position of 0, rfind matches at the beginning of the line or not at all, so
        // this is a prefix test.
        if (m.rfind("SoapThread::download_document()", 0) == 0) out.push_back(m);
    }
    return out;
}

class DownloadJobTest : public DownloadTest {
  protected:
    // Checks the notices of a received file: one per block, sizes growing to
    // the whole file, all of them marked as progress of the request.
    void expect_receiving(int req_id, std::uint64_t size) {
        auto notices = notices_of(req_id, DAWNLOAD_STATUS_RECEIVING);
        ASSERT_FALSE(notices.empty());
        // Starting from zero also makes the first notice report at least one byte.
        unsigned int last = 0;
        for (const JobResult& n : notices) {
            EXPECT_EQ(n.service_id, SERVICE_ID_DOWNLOAD_PROGRESS);
            EXPECT_EQ(n.result_code, RESULT_CODE_SUCCESS);
            EXPECT_EQ(n.total_size, size);
            EXPECT_GT(n.progress_size, last);
            // A step is at most one block of 65536 bytes. A file of 150000 bytes gives 65536,
            // 131072 and 150000, the last step being 18928.
            EXPECT_LE(n.progress_size - last, 65536u);
            last = n.progress_size;
        }
        // The last notice must account for the whole file, not just for its last full block.
        EXPECT_EQ(last, size);
    }

    // A cancelled job still tells the device, and reports the cancel as its
    // one end.
    void expect_cancelled(int req_id) {
        auto finals = finals_of(req_id);
        ASSERT_EQ(finals.size(), 1u);
        EXPECT_EQ(finals[0].kind, JobResult::Kind::DOWNLOAD);
        EXPECT_EQ(finals[0].result_code, RESULT_CODE_CANCEL);
        EXPECT_EQ(finals[0].service_id, SERVICE_ID_DOC_DOWNLOAD);
        // The device's own record shows that the finish call arrived, which the client's result
        // alone would not prove.
        EXPECT_TRUE(last_job().ended);
        EXPECT_EQ(last_job().job_result, "cancel");
    }
};

TEST_F(DownloadJobTest, FinishAtTheFirstPollFetchesTheFile) {
    // The local name is built from box type, box number, document, page and image type, so page 2
    // as PDF gives "user_box_1_report_2.PDF". The preview call takes no image type and yields a
    // TIFF.
    struct Case {
        const char* what;
        bool preview;
        unsigned int page;
        SERVICE_ID service;
        const char* file;
        IMAGE_TYPE type;
    } cases[] = {
        {"download", false, 2, SERVICE_ID_DOC_DOWNLOAD, "user_box_1_report_2.PDF", IMAGE_TYPE_PDF},
        {"preview", true, 3, SERVICE_ID_DOC_GET_PREVIEW, "user_box_1_report_3.TIFF",
         IMAGE_TYPE_TIFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorder must start empty for each case, since the calls are compared as a whole
        // list and picked by index below.
        emulator_.recorder().clear();
        LogCapture log;
        const int id = c.preview ? client_->service_doc_get_preview(user_box(), "report", c.page)
                                 : download("report", c.page);
        ASSERT_TRUE(jobs_.wait_finals(id));
        // Its getUserList closes the expected list of calls, which proves that nothing came
        // between it and finishDownload.
        barrier();

        const mfpemu::DownloadJob job = last_job();
        const std::string local = dir_ + "/" + c.file;
        auto finals = finals_of(id);
        ASSERT_EQ(finals.size(), 1u);
        const JobResult& final_result = finals[0];
        EXPECT_EQ(final_result.kind, JobResult::Kind::DOWNLOAD);
        EXPECT_EQ(final_result.result_code, RESULT_CODE_SUCCESS);
        EXPECT_EQ(final_result.service_id, c.service);
        EXPECT_EQ(final_result.local_path, local);
        EXPECT_EQ(final_result.page_no, c.page);
        EXPECT_EQ(final_result.doc_name, "report");
        EXPECT_EQ(final_result.image_type, c.type);
        EXPECT_EQ(final_result.box_type, BOX_TYPE_USER);
        EXPECT_EQ(final_result.box_no, "1");
        // The final result comes last; no waiting notice before the file.
        EXPECT_FALSE(results_of(id).back().is_progress());
        EXPECT_TRUE(notices_of(id, DAWNLOAD_STATUS_WAITING).empty());
        expect_receiving(id, job.file.size);
        EXPECT_TRUE(same_bytes(file_bytes(local), job.file.bytes()));

        EXPECT_EQ(methods(),
                  (Strings{"download", "getDownloadStatus", "finishDownload", "getUserList"}));
        const auto records = emulator_.requests();
        const std::string job_id = "JobID=" + std::to_string(job.id);
        // Record 0 is the start call, 1 the poll and 2 the finish. The last two name the job by
        // the id the device gave it.
        EXPECT_EQ(describe(records[1].params),
                  (Strings{"UserName=alice", "UserPassword=secret", job_id}));
        EXPECT_EQ(describe(records[2].params),
                  (Strings{"UserName=alice", "UserPassword=secret", job_id, "JobResult=finish"}));
        EXPECT_TRUE(job.ended);
        EXPECT_EQ(job.job_result, "finish");
        // The wait of 20 ms is the fixture's interval; it comes before the first poll too, even
        // though the job is already done by then.
        EXPECT_EQ(job_lines(log),
                  (Strings{
                      "SoapThread::download_document()",
                      "SoapThread::download_document() STEP.1 - start download",
                      "SoapThread::download_document() STEP.2 - wait[20]msec",
                      "SoapThread::download_document() STEP.2 - finish",
                      "SoapThread::download_document() STEP.3 - recv [" + job.path + "]",
                      "SoapThread::download_document() STEP.4 - notify finish",
                      "SoapThread::download_document() OK",
                  }));
    }
}

TEST_F(DownloadJobTest, EachRunningPollGivesOneWaitingNoticeBeforeTheFile) {
    // Each poll takes the next status, so the fourth one finds the job finished.
    emulator_.device().set_job_script({"running", "running", "running", "finish"});
    LogCapture log;
    const int id = download();
    ASSERT_TRUE(jobs_.wait_finals(id));

    auto results = results_of(id);
    // Three waiting notices, at least one receiving notice and the final result make five.
    ASSERT_GE(results.size(), 5u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(results[i].is_progress());
        EXPECT_EQ(results[i].download_status, DAWNLOAD_STATUS_WAITING);
        EXPECT_EQ(results[i].service_id, SERVICE_ID_DOWNLOAD_PROGRESS);
        // No sizes are known before the transfer, so both stay zero while the job waits.
        EXPECT_EQ(results[i].total_size, 0u);
        EXPECT_EQ(results[i].progress_size, 0u);
    }
    EXPECT_EQ(notices_of(id, DAWNLOAD_STATUS_WAITING).size(), 3u);
    EXPECT_EQ(results[3].download_status, DAWNLOAD_STATUS_RECEIVING);
    EXPECT_EQ(results.back().result_code, RESULT_CODE_SUCCESS);
    EXPECT_EQ(last_job().polls, 4u);
    EXPECT_EQ(last_job().job_result, "finish");
    Strings waits;
    for (const std::string& line : job_lines(log)) {
        if (line.find("STEP.2 - wait") != std::string::npos) waits.push_back(line);
    }
    // One wait comes before each of the four polls, including the one that answers "finish" and
    // gives no waiting notice.
    EXPECT_EQ(waits.size(), 4u);
}

TEST_F(DownloadJobTest, CancelBeforeTheFirstPollSendsNoPoll) {
    // Ten minutes keep the job in its first wait for the whole test. That the test ends soon also
    // shows that a cancel wakes the wait.
    client_->set_download_check_interval_msec(600000);
    LogWaiter waiting;
    const int id = download();
    // The cancel must come after the start call, when the device has a job to be told about; this
    // log line marks that point.
    ASSERT_TRUE(waiting.wait_for("STEP.2 - wait[600000]msec"));
    ASSERT_TRUE(client_->cancel_request(id));
    ASSERT_TRUE(jobs_.wait_finals(id));
    EXPECT_TRUE(waiting.wait_for("SoapThread::download_document() Cancel"));

    const mfpemu::DownloadJob job = last_job();
    expect_cancelled(id);
    EXPECT_EQ(finals_of(id)[0].local_path, "");
    EXPECT_EQ(results_of(id).size(), 1u) << "no notice at all";
    EXPECT_EQ(methods(), (Strings{"download", "finishDownload"}));
    // The finish call names the job although it was never polled.
    EXPECT_EQ(emulator_.requests()[1].value("JobID"), std::to_string(job.id));
    EXPECT_EQ(job.polls, 0u);
    EXPECT_TRUE(files().empty());
}

TEST_F(DownloadJobTest, CancelWhileWaitingEndsBeforeTheNextPoll) {
    // The last entry of a script goes on repeating, so this job would never end by itself.
    emulator_.device().set_job_script({"running"});
    // The job goes on only after its delivery returns, so a cancel made here is in place before
    // the next wait. That fixes the counts at one notice and one poll.
    jobs_.on_delivery([&](const JobResult& r, std::size_t) {
        if (r.is_progress()) client_->cancel_request(r.req_id);
    });
    const int id = download();
    ASSERT_TRUE(jobs_.wait_finals(id));

    expect_cancelled(id);
    EXPECT_EQ(notices_of(id, DAWNLOAD_STATUS_WAITING).size(), 1u);
    EXPECT_EQ(last_job().polls, 1u);
    EXPECT_EQ(finals_of(id)[0].local_path, "");
}

// A cancelled transfer leaves nothing of its own: no file under the name
// (an earlier one stays as it was), no temporary file, no local path.
TEST_F(DownloadJobTest, CancelDuringTheTransferLeavesTheEarlierFile) {
    // This size takes five blocks: four of 65536 bytes and one of 37856. A cancel at the first
    // notice therefore falls well inside the transfer.
    emulator_.device().set_download_size(300000);
    const std::string name = "user_box_1_report_1.PDF";
    // The temporary stream closes at the end of the statement, so the earlier file is on disk
    // before the download starts.
    std::ofstream(dir_ + "/" + name, std::ios::binary) << "earlier";
    jobs_.on_delivery([&](const JobResult& r, std::size_t) {
        if (r.is_progress() && r.download_status == DAWNLOAD_STATUS_RECEIVING) {
            client_->cancel_request(r.req_id);
        }
    });
    const int id = download();
    ASSERT_TRUE(jobs_.wait_finals(id));

    expect_cancelled(id);
    EXPECT_EQ(finals_of(id)[0].local_path, "");
    // The block read after the cancel is not written, and not announced.
    EXPECT_EQ(notices_of(id, DAWNLOAD_STATUS_RECEIVING).size(), 1u);
    // One name in the list means both that the earlier file is still there and that no temporary
    // file is left beside it.
    EXPECT_EQ(files(), std::vector<std::string>{name});
    EXPECT_EQ(file_bytes(dir_ + "/" + name), "earlier");
}

TEST_F(DownloadJobTest, StopWhileWaitingEndsTheJobAsCancelled) {
    emulator_.device().set_job_script({"running"});
    LogCapture log;
    const int id = download();
    // At least one notice shows that the job has been polled and is waiting again or about to.
    ASSERT_TRUE(jobs_.wait_until([&](const JobResult& r) { return r.is_progress(); }, 1));
    client_->stop_service();
    // The job ended on its own within the stop limit, so its end was delivered.
    expect_cancelled(id);
    EXPECT_FALSE(log.contains("can't stop"));
}

TEST_F(DownloadJobTest, FileNotFoundEndsWithAnHttpErrorAndNoFinish) {
    // This fault hits the GET of the file, not the SOAP calls, so the start and the poll still
    // succeed.
    emulator_.arm_file(mfpemu::Misbehaviour::not_found());
    LogCapture log;
    const int id = download();
    ASSERT_TRUE(jobs_.wait_finals(id));
    barrier();
    EXPECT_TRUE(log.has_message("SoapThread::download_document() NG"));

    const mfpemu::DownloadJob job = last_job();
    auto finals = finals_of(id);
    ASSERT_EQ(finals.size(), 1u);
    // A failed transfer is delivered as a plain result, not as a download result; the path on the
    // device is carried in error_msg.
    EXPECT_EQ(finals[0].kind, JobResult::Kind::PLAIN);
    EXPECT_EQ(finals[0].result_code, RESULT_CODE_HTTP_ERROR);
    EXPECT_EQ(finals[0].service_id, SERVICE_ID_DOC_DOWNLOAD);
    EXPECT_EQ(finals[0].fault_code, "SOAP-ENV:Server");
    EXPECT_EQ(finals[0].fault_string, "HTTP - Get Command");
    EXPECT_EQ(finals[0].error_code, SOAP_RESULT_CODE_HTTP_ERROR);
    EXPECT_EQ(finals[0].error_msg, job.path);
    EXPECT_TRUE(notices_of(id, DAWNLOAD_STATUS_RECEIVING).empty());
    // The barrier's call follows the poll directly, so a failed transfer sends no finishDownload.
    EXPECT_EQ(methods(), (Strings{"download", "getDownloadStatus", "getUserList"}));
    EXPECT_FALSE(job.ended);
    EXPECT_TRUE(files().empty());
}

TEST_F(DownloadJobTest, JobThatEndsWithoutAFileIsAJobError) {
    // A status that is neither "running" nor "finish", such as "stalled", is treated in the same
    // way as "error", for downloads and previews alike.
    struct Case {
        const char* status;
        bool preview;
    } cases[] = {{"error", false}, {"error", true}, {"stalled", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + (c.preview ? " preview" : " download"));
        emulator_.device().set_job_script({c.status});
        LogCapture log;
        const int id =
            c.preview ? client_->service_doc_get_preview(user_box(), "report", 1) : download();
        ASSERT_TRUE(jobs_.wait_finals(id));

        const mfpemu::DownloadJob job = last_job();
        auto finals = finals_of(id);
        ASSERT_EQ(finals.size(), 1u);
        EXPECT_EQ(finals[0].kind, JobResult::Kind::PLAIN);
        EXPECT_EQ(finals[0].result_code, RESULT_CODE_SOAP_FAULT);
        EXPECT_EQ(finals[0].service_id,
                  c.preview ? SERVICE_ID_DOC_GET_PREVIEW : SERVICE_ID_DOC_DOWNLOAD);
        EXPECT_EQ(finals[0].fault_code, "SOAP-ENV:Server");
        EXPECT_EQ(finals[0].fault_string, "MFP Job Error");
        EXPECT_EQ(finals[0].error_code, SOAP_RESULT_CODE_DEVICE_ERROR);
        EXPECT_EQ(finals[0].error_msg, job.path);
        // The bad status comes at the first poll, so the error is the only delivery, with no
        // waiting notice before it.
        EXPECT_EQ(results_of(id).size(), 1u);
        // Unlike after a failed transfer, the device is still sent a finish call here, with
        // "finish" as its result.
        EXPECT_EQ(job.job_result, "finish");
        // The job's path is known and reported in error_msg, but the file is never asked for.
        EXPECT_EQ(job.gets, 0u);
        EXPECT_EQ(log.messages_at("ERR  "),
                  Strings{"SoapThread::download_document() STEP.2 - Job Error"});
    }
    EXPECT_TRUE(files().empty());
}

TEST_F(DownloadJobTest, PollThatFailsAfterTwoRunningEndsTheJob) {
    emulator_.device().set_job_script({"running"});
    jobs_.on_delivery([&](const JobResult& r, std::size_t index) {
        // The index counts deliveries from 0, so the fault is armed during the second waiting
        // notice and the third poll is the one to fail. It is limited to getDownloadStatus, which
        // keeps the barrier's call working.
        if (r.is_progress() && index == 1) {
            emulator_.arm(mfpemu::Misbehaviour::unavailable().only_for("getDownloadStatus"));
        }
    });
    const int id = download();
    ASSERT_TRUE(jobs_.wait_finals(id));
    barrier();

    auto results = results_of(id);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].download_status, DAWNLOAD_STATUS_WAITING);
    EXPECT_EQ(results[1].download_status, DAWNLOAD_STATUS_WAITING);
    // An unavailable device is reported as busy, not as a job error.
    EXPECT_EQ(results[2].result_code, RESULT_CODE_BUSY);
    EXPECT_EQ(results[2].service_id, SERVICE_ID_DOC_DOWNLOAD);
    // Two polls answered "running" and the third was refused; it is not tried again, and no finish
    // call follows.
    EXPECT_EQ(methods(), (Strings{"download", "getDownloadStatus", "getDownloadStatus",
                                  "getDownloadStatus", "getUserList"}));
    EXPECT_FALSE(last_job().ended);
}

TEST_F(DownloadJobTest, FailingStartOrFinishCallIsTheJobsOnlyEnd) {
    struct Case {
        const char* what;
        const char* method;  // the call that fails
        Strings calls;
        // Tells whether the file is there afterwards. The start case has to come first, because
        // the finish case leaves its file behind and would spoil the check for its absence.
        bool file;
    } cases[] = {
        {"start", "download", {"download"}, false},
        {"finish", "finishDownload", {"download", "getDownloadStatus", "finishDownload"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emulator_.recorder().clear();
        emulator_.arm(mfpemu::Misbehaviour::unavailable().only_for(c.method));
        const int id = download();
        ASSERT_TRUE(jobs_.wait_finals(id));
        barrier();

        auto finals = finals_of(id);
        ASSERT_EQ(finals.size(), 1u);
        EXPECT_EQ(finals[0].result_code, RESULT_CODE_BUSY);
        EXPECT_EQ(finals[0].service_id, SERVICE_ID_DOC_DOWNLOAD);
        // Even when the file has been received and stays in the directory, a failed finish call
        // gives a result without a local path.
        EXPECT_EQ(finals[0].local_path, "");
        // The case is const, so the barrier's call is added to a copy of its list.
        Strings calls = c.calls;
        calls.push_back("getUserList");
        EXPECT_EQ(methods(), calls);
        EXPECT_EQ(exists(dir_ + "/user_box_1_report_1.PDF"), c.file);
    }
}

TEST_F(DownloadJobTest, UnknownDocumentIsRefusedByTheDeviceAtTheStart) {
    const int id = download("missing");
    ASSERT_TRUE(jobs_.wait_finals(id));
    barrier();
    auto finals = finals_of(id);
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0].result_code, RESULT_CODE_SOAP_FAULT);
    // The device's own error code is passed through. No job was started, so there is nothing to
    // poll or to finish.
    EXPECT_EQ(finals[0].error_code, mfpemu::kDocumentNotFound);
    EXPECT_EQ(finals[0].service_id, SERVICE_ID_DOC_DOWNLOAD);
    EXPECT_EQ(methods(), (Strings{"download", "getUserList"}));
}

TEST_F(DownloadJobTest, ShorterIntervalSetWhileWaitingCountsFromTheNextPass) {
    client_->set_download_check_interval_msec(600000);
    LogWaiter waiting;
    const int id = download();
    // The new interval must be set while the long wait is already running; set earlier, it would
    // simply be the first value read.
    ASSERT_TRUE(waiting.wait_for("STEP.2 - wait[600000]msec"));
    client_->set_download_check_interval_msec(kIntervalMsec);
    // Without the new value the first poll would be ten minutes away.
    ASSERT_TRUE(jobs_.wait_finals(id));
    EXPECT_EQ(finals_of(id)[0].result_code, RESULT_CODE_SUCCESS);
    // One poll is enough, since a job without a script is finished when first asked.
    EXPECT_EQ(methods(), (Strings{"download", "getDownloadStatus", "finishDownload"}));
}

TEST_F(DownloadJobTest, LongerIntervalSetWhileWaitingHoldsTheNextPoll) {
    emulator_.device().set_job_script({"running"});
    LogWaiter waiting;
    jobs_.on_delivery([&](const JobResult& r, std::size_t) {
        // Set from inside the first notice, the value is in place before the next wait begins.
        if (r.is_progress()) client_->set_download_check_interval_msec(600000);
    });
    const int id = download();
    // The wait after the first notice already reads the new value.
    ASSERT_TRUE(waiting.wait_for("STEP.2 - wait[600000]msec"));
    // Without the cancel the job would sit in its ten-minute wait and the final result would not
    // come in time.
    ASSERT_TRUE(client_->cancel_request(id));
    ASSERT_TRUE(jobs_.wait_finals(id));
    EXPECT_EQ(methods(), (Strings{"download", "getDownloadStatus", "finishDownload"}));
    // The one poll is the one that gave the notice; the longer interval held back the second.
    EXPECT_EQ(last_job().polls, 1u);
}

}  // namespace
}  // namespace tarnwick::testing
