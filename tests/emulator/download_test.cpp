// Download jobs on the emulated device: the SOAP calls of a job, the GET of the
// prepared file and its misbehaviours, checked with bare HTTP requests.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include "box_seed.h"
#include "mfpemu/emulator.h"
#include "raw_connection.h"
#include "soap_post.h"

namespace {

using namespace std::chrono_literals;
using mfpemu::Box;
using mfpemu::BoxKind;
using mfpemu::Document;
using mfpemu::Emulator;
using mfpemu::Misbehaviour;
using mfpemu_test::box_params;
using mfpemu_test::call;
using mfpemu_test::get;
using mfpemu_test::HttpAnswer;
using mfpemu_test::p;

using mfpemu_test::kAccount;

// The box part comes ready-made from box_params, and the page is text rather than a number so that
// a test can also send something like "x".
std::string download_params(const char* type, const std::string& box, const char* image,
                            const char* doc, const char* page) {
    return kAccount + p("DownloadType", type) + box + p("ImageType", image) +
           p("DocumentName", doc) + p("PageNo", page);
}

std::string job_id(std::uint32_t id) { return kAccount + p("JobID", std::to_string(id)); }

std::string fault_code(const HttpAnswer& a) { return a.at("//detail/mfp/errorcode"); }
// Serves both the answer to a start and the answer to a poll, as both carry the job under
// DOWNLOAD_STATUS.
std::string job_status(const HttpAnswer& a) { return a.at("//DOWNLOAD_STATUS/JobInfo/JobStatus"); }

// User box 1 with "report" (3 pages), user box 2 (password "pw") with "s",
// fax box 1 with "f", "poll" in the polling box.
class EmulatorDownload : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed ASSERT inside the helper only leaves the helper. This wrapper stops SetUp as
        // well, so no documents are added to boxes that do not exist.
        ASSERT_NO_FATAL_FAILURE(mfpemu_test::add_three_boxes(dev()));
        Document report = Document::named("report");
        // Three pages make the default page 2 valid, and 0 and 4 the nearest pages out of range.
        report.page_count = 3;
        ASSERT_TRUE(dev().add_document(BoxKind::User, "1", report));
        ASSERT_TRUE(dev().add_document(BoxKind::User, "2", Document::named("s")));
        ASSERT_TRUE(dev().add_document(BoxKind::Fax, "1", Document::named("f")));
        ASSERT_TRUE(dev().add_document(BoxKind::FaxPolling, "", Document::named("poll")));
    }
    mfpemu::Device& dev() { return emu.device(); }
    HttpAnswer start(const char* page = "2") {
        return call(
            emu.endpoint(), "download",
            download_params("download", box_params("user_box", "1"), "PDF", "report", page));
    }
    HttpAnswer poll(std::uint32_t id) {
        return call(emu.endpoint(), "getDownloadStatus", job_id(id));
    }
    HttpAnswer finish(std::uint32_t id, const char* result) {
        return call(emu.endpoint(), "finishDownload", job_id(id) + p("JobResult", result));
    }
    // googletest builds a new fixture for each test, so every test has its own device and its
    // first job has id 1.
    Emulator emu;
};

TEST_F(EmulatorDownload, RunsAJobFromStartToFinish) {
    // One entry is used up per poll. The answer to the start is not taken from here but from the
    // separate start status, which is "running" unless set.
    dev().set_job_script({"running", "running", "finish"});
    auto started = start();
    ASSERT_EQ(started.status, 200) << started.body;
    EXPECT_EQ(started.at("//DOWNLOAD_STATUS/JobInfo/JobID"), "1");
    EXPECT_EQ(job_status(started), "running");
    const std::string path = started.at("//DOWNLOAD_STATUS/JobInfo/PATH");
    // The path is built from the job id, the document name, the page and the image type in lower
    // case.
    EXPECT_EQ(path, "/download/1/report_2.pdf");

    // Not served while the job runs.
    EXPECT_EQ(get(emu.file_url(path)).status, 404);
    EXPECT_EQ(job_status(poll(1)), "running");
    EXPECT_EQ(job_status(poll(1)), "running");
    // The third poll reaches the third script entry, and from then on the file can be fetched
    // under the path announced at the start.
    auto finished = poll(1);
    EXPECT_EQ(job_status(finished), "finish");
    EXPECT_EQ(finished.at("//DOWNLOAD_STATUS/JobInfo/PATH"), path);

    auto job = dev().download_job(1);
    ASSERT_TRUE(job);
    auto file = get(emu.file_url(path));
    EXPECT_EQ(file.curl_code, CURLE_OK);
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.header("Content-Length"), "150000");
    EXPECT_EQ(file.header("Content-Type"), "application/pdf");
    EXPECT_EQ(file.body.size(), 150000u);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 150000 bytes.
    EXPECT_TRUE(file.body == job->file.bytes());
    EXPECT_EQ(file.body.compare(0, 5, "%PDF-"), 0);

    auto ended = finish(1, "finish");
    EXPECT_EQ(ended.status, 200) << ended.body;
    // Ending the job withdraws its file and makes its id unknown to SOAP calls, even to a second
    // finishDownload.
    EXPECT_EQ(get(emu.file_url(path)).status, 404);
    EXPECT_EQ(fault_code(poll(1)), std::to_string(mfpemu::kJobNotFound));
    EXPECT_EQ(fault_code(finish(1, "finish")), std::to_string(mfpemu::kJobNotFound));

    // The device keeps the record of an ended job for inspection, although polls for it are
    // refused. It is looked up again because the checks below concern the state after the end.
    job = dev().download_job(1);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->download_type, "download");
    EXPECT_EQ(job->box_kind, BoxKind::User);
    EXPECT_EQ(job->box_number, "1");
    EXPECT_EQ(job->document, "report");
    EXPECT_EQ(job->page, 2u);
    EXPECT_EQ(job->image_type, "PDF");
    // Four polls were sent, but the one after the end was refused and is not counted.
    EXPECT_EQ(job->polls, 3u);
    // Counts only GETs that served the file; the 404 before the job finished and the one after it
    // ended are left out.
    EXPECT_EQ(job->gets, 1u);
    EXPECT_TRUE(job->ended);
    EXPECT_EQ(job->job_result, "finish");
    auto gets = emu.file_requests();
    // The request log, unlike the job's counter, holds the refused GETs too: one while running,
    // one served, one after the end. Index 1 is therefore the served one.
    ASSERT_EQ(gets.size(), 3u);
    EXPECT_EQ(gets[1].http_method, "GET");
    EXPECT_EQ(gets[1].path, path);
    EXPECT_NE(gets[1].header("Host"), "");
}

TEST_F(EmulatorDownload, AnswersThePollsAsScripted) {
    struct Case {
        const char* name;
        std::string start_status;
        std::vector<std::string> script;
        std::vector<std::string> answers;  // to the start, then to each poll
        long get_status;                   // of the file after the polls
    };
    // The last script entry repeats once the script is used up. With {"running", "error"}, three
    // polls give running, error, error, and the start's own "running" comes before them. An empty
    // script behaves like {"finish"}, and a status the device does not know is passed on as it
    // stands.
    const Case cases[] = {
        {"default", "running", {"finish"}, {"running", "finish", "finish"}, 200},
        {"empty script", "running", {}, {"running", "finish"}, 200},
        {"finished at the start", "finish", {"finish"}, {"finish"}, 200},
        {"error after running",
         "running",
         {"running", "error"},
         {"running", "running", "error", "error"},
         404},
        {"running for ever", "running", {"running"}, {"running", "running", "running"}, 404},
        {"unknown status", "running", {"paused"}, {"running", "paused"}, 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings stay on the device between rows, so each row sets both, even to the
        // default.
        dev().set_download_start_status(c.start_status);
        dev().set_job_script(c.script);
        auto started = start();
        ASSERT_EQ(started.status, 200) << started.body;
        // All rows share one device and job ids keep rising, so the id is read from the answer.
        std::uint32_t id = static_cast<std::uint32_t>(std::stoul(started.at("//JobID")));
        std::vector<std::string> answers{job_status(started)};
        // Starts at 1 because answers[0] belongs to the start. A row with four answers polls three
        // times, and a row with one does not poll at all.
        for (std::size_t i = 1; i < c.answers.size(); ++i) answers.push_back(job_status(poll(id)));
        EXPECT_EQ(answers, c.answers);
        // Only a job whose last status is "finish" serves its file; "error" and unknown statuses
        // give 404 just as "running" does.
        EXPECT_EQ(get(emu.file_url(started.at("//PATH"))).status, c.get_status);
        auto job = dev().download_job(id);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->polls, c.answers.size() - 1);
        EXPECT_EQ(job->status, c.answers.back());
        // A job can be ended in whatever state its script left it, including after an error or
        // while still running.
        ASSERT_EQ(finish(id, "cancel").status, 200);
        EXPECT_EQ(dev().download_job(id)->job_result, "cancel");
    }
    EXPECT_EQ(dev().download_jobs().size(), std::size(cases));
}

// A job that prepares its file runs for that long whatever its script says;
// its polls are counted, and the script starts after the preparation.
TEST_F(EmulatorDownload, AJobPreparingItsFileAnswersRunningUntilItIsReady) {
    dev().set_job_script({"running", "finish"});
    // An hour cannot run out during the test, so job 1 stays in preparation throughout.
    dev().set_prepare_time(std::chrono::hours(1));
    auto slow = start();
    ASSERT_EQ(slow.status, 200) << slow.body;
    // Three polls are more than the script has entries. If preparation did not hold it back, the
    // second would already answer "finish".
    for (int i = 0; i < 3; ++i) EXPECT_EQ(job_status(poll(1)), "running");
    EXPECT_EQ(get(emu.file_url(slow.at("//PATH"))).status, 404);
    EXPECT_EQ(dev().download_job(1)->polls, 3u);

    // A job started once the time is 0 again follows its script at once.
    dev().set_prepare_time(std::chrono::milliseconds(0));
    ASSERT_EQ(start().status, 200);
    EXPECT_EQ(job_status(poll(2)), "running");
    EXPECT_EQ(job_status(poll(2)), "finish");
    // Job 1 keeps the preparation time it was started with; setting the device's time to 0 affects
    // only later starts.
    EXPECT_EQ(job_status(poll(1)), "running");
}

TEST_F(EmulatorDownload, RefusesLikeADevice) {
    // With "running" as the only entry, job 1 never finishes by itself, so the status and finish
    // rows find it in a known state.
    dev().set_job_script({"running"});
    ASSERT_EQ(start().status, 200);  // job 1, for the status and finish rows
    struct Case {
        const char* method;
        std::string params;
        // 0 stands for an accepted call; other values are the error code expected in the fault.
        int code;
    };
    auto dl = [](const char* type, const std::string& box, const char* image, const char* doc,
                 const char* page) { return download_params(type, box, image, doc, page); };
    // The two accepted downloads come first and become jobs 2 and 3. Pages 0 and 4 lie just
    // outside the 1 to 3 of "report" and give page not found, whereas "x" is no number and gives
    // invalid parameter. Image types are case-sensitive, so "pdf" is refused. "report" asked for
    // in the fax box is not found, as documents are looked up within their box.
    const Case cases[] = {
        {"download", dl("preview", box_params("user_box", "2", "pw"), "TIFF", "s", "1"), 0},
        {"download", dl("download", box_params("fax_polling_box", "9"), "PNG", "poll", "1"), 0},
        {"download", dl("download", box_params("user_box", "2", "bad"), "PDF", "s", "1"),
         mfpemu::kWrongBoxPassword},
        {"download", dl("download", box_params("user_box", "7"), "PDF", "s", "1"),
         mfpemu::kBoxNotFound},
        {"download", dl("download", box_params("fax_box", "1"), "PDF", "report", "1"),
         mfpemu::kDocumentNotFound},
        {"download", dl("download", box_params("user_box", "1"), "PDF", "report", "0"),
         mfpemu::kPageNotFound},
        {"download", dl("download", box_params("user_box", "1"), "PDF", "report", "4"),
         mfpemu::kPageNotFound},
        {"download", dl("download", box_params("user_box", "1"), "PDF", "report", "x"),
         mfpemu::kInvalidParameter},
        {"download", dl("upload", box_params("user_box", "1"), "PDF", "report", "1"),
         mfpemu::kInvalidParameter},
        {"download", dl("download", box_params("user_box", "1"), "pdf", "report", "1"),
         mfpemu::kInvalidParameter},
        {"getDownloadStatus", job_id(1), 0},
        {"getDownloadStatus", job_id(99), mfpemu::kJobNotFound},
        {"getDownloadStatus", kAccount, mfpemu::kInvalidParameter},
        {"finishDownload", job_id(1) + p("JobResult", "done"), mfpemu::kInvalidParameter},
        {"finishDownload", job_id(42) + p("JobResult", "finish"), mfpemu::kJobNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.params);
        auto a = call(emu.endpoint(), c.method, c.params);
        if (c.code == 0) {
            EXPECT_EQ(a.status, 200) << a.body;
        } else {
            // A refusal is a SOAP fault sent with HTTP status 500; the reason is only in the
            // detail's error code.
            EXPECT_EQ(a.status, 500);
            EXPECT_EQ(fault_code(a), std::to_string(c.code));
        }
    }
    // Only the two accepted starts made jobs; job 1 is still running.
    auto jobs = dev().download_jobs();
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[1].download_type, "preview");
    EXPECT_EQ(jobs[1].path, "/download/2/s_1.tiff");
    EXPECT_EQ(jobs[2].box_kind, BoxKind::FaxPolling);
    // The request named box number 9, yet the job records "0": the number sent for the polling box
    // does not count.
    EXPECT_EQ(jobs[2].box_number, "0");
    EXPECT_FALSE(jobs[0].ended);
}

TEST_F(EmulatorDownload, FileContentFollowsBoxDocumentPageAndType) {
    Document sized = Document::named("odd name/é");
    // A document's own size takes precedence over the device-wide 5000 set below, which "report"
    // uses.
    sized.download_size = 1000;
    ASSERT_TRUE(dev().add_document(BoxKind::User, "1", sized));
    // A job that is finished at its start serves its file without a single poll.
    dev().set_download_start_status("finish");
    dev().set_download_size(5000);
    ASSERT_EQ(start("1").status, 200);
    ASSERT_EQ(start("1").status, 200);
    ASSERT_EQ(start("3").status, 200);
    auto odd =
        call(emu.endpoint(), "download",
             download_params("download", box_params("user_box", "1"), "PNG", "odd name/é", "1"));
    ASSERT_EQ(odd.status, 200) << odd.body;
    auto jobs = dev().download_jobs();
    ASSERT_EQ(jobs.size(), 4u);
    EXPECT_EQ(jobs[0].file.size, 5000u);
    // Jobs 1 and 2 ask for the same page and get identical bytes, though their ids differ. Job 3
    // differs only in the page, and its content differs.
    EXPECT_EQ(jobs[0].file.bytes(), jobs[1].file.bytes());
    EXPECT_NE(jobs[0].file.bytes(), jobs[2].file.bytes());
    // Outside letters, digits, '.', '-' and '_' a name becomes '_' in the path.
    EXPECT_EQ(jobs[3].path, "/download/4/odd_name____1.png");
    auto file = get(emu.file_url(jobs[3].path));
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body.size(), 1000u);
    // These are the eight bytes of the PNG signature, so the content starts as its image type
    // demands.
    EXPECT_EQ(file.body.substr(0, 8), "\x89PNG\r\n\x1A\n");
    EXPECT_EQ(file.body, jobs[3].file.bytes());
    // A read past the end is cut short: 100 bytes from offset 990 of a 1000-byte file give the
    // last 10.
    EXPECT_EQ(jobs[3].file.bytes(990, 100), file.body.substr(990));

    // Size 0 is a valid file, not a missing one: the GET answers 200 with an announced length of
    // 0.
    dev().set_download_size(0);
    auto empty = start("1");
    ASSERT_EQ(empty.status, 200);
    auto nothing = get(emu.file_url(empty.at("//PATH")));
    EXPECT_EQ(nothing.curl_code, CURLE_OK);
    EXPECT_EQ(nothing.status, 200);
    EXPECT_EQ(nothing.header("Content-Length"), "0");
    EXPECT_EQ(nothing.body, "");
}

TEST_F(EmulatorDownload, ServesAFileOfTensOfMegabytes) {
    Document big = Document::named("big");
    // 40 << 20 is 41943040 bytes, set on the document so that the device-wide size stays
    // untouched.
    big.download_size = 40u << 20;
    ASSERT_TRUE(dev().add_document(BoxKind::User, "1", big));
    dev().set_download_start_status("finish");
    auto started =
        call(emu.endpoint(), "download",
             download_params("download", box_params("user_box", "1"), "TIFF", "big", "1"));
    ASSERT_EQ(started.status, 200);
    // A larger time limit than the 10000 other GETs here pass, because of the size of the
    // transfer.
    auto file = get(emu.file_url(started.at("//PATH")), 60000);
    EXPECT_EQ(file.curl_code, CURLE_OK);
    EXPECT_EQ(file.header("Content-Length"), std::to_string(40u << 20));
    ASSERT_EQ(file.body.size(), 40u << 20);
    EXPECT_TRUE(file.body == dev().download_job(1)->file.bytes());
}

TEST_F(EmulatorDownload, FileGetsMisbehaveAsArmed) {
    struct Case {
        const char* name;
        Misbehaviour m;
        int curl_code;
        long status;
        std::size_t body_size;  // bytes received
        bool content_length;    // announced
        bool chunked;
        // A transfer that breaks off still counts as served, while a 404 or 503 does not.
        bool served;  // the GET counted as serving the file
    };
    const std::size_t kSize = 200000;
    // The 9 and 19 bytes are the error answers' own bodies, not parts of the file. A drop still
    // announces all 200000 bytes, so curl reports a partial file. With until_close there is
    // neither a length nor chunking, and the closed connection is the regular end, so curl reports
    // success.
    const Case cases[] = {
        {"404", Misbehaviour::not_found(), CURLE_OK, 404, 9, true, false, false},
        {"503", Misbehaviour::unavailable(), CURLE_OK, 503, 19, true, false, false},
        {"drop after 1000 bytes", Misbehaviour::drop_mid_body(1000), CURLE_PARTIAL_FILE, 200, 1000,
         true, false, true},
        {"drop after 150000 bytes", Misbehaviour::drop_mid_body(150000), CURLE_PARTIAL_FILE, 200,
         150000, true, false, true},
        {"delay", Misbehaviour::delayed(20ms), CURLE_OK, 200, kSize, true, false, true},
        {"chunked", Misbehaviour::chunked(), CURLE_OK, 200, kSize, false, true, true},
        {"until close", Misbehaviour::until_close(), CURLE_OK, 200, kSize, false, false, true},
        {"aimed at another path", Misbehaviour::not_found().only_for("/download/9/x_1.pdf"),
         CURLE_OK, 200, kSize, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new emulator for each row gives job id 1 and a GET counter at 0, and keeps a
        // misbehaviour that was never used, such as the one aimed at another path, from reaching
        // the next row.
        Emulator fresh;
        Box box;
        box.number = "1";
        fresh.device().add_box(box);
        fresh.device().add_document(BoxKind::User, "1", Document::named("d"));
        fresh.device().set_download_size(kSize);
        fresh.device().set_download_start_status("finish");
        auto started =
            call(fresh.endpoint(), "download",
                 download_params("download", box_params("user_box", "1"), "PDF", "d", "1"));
        ASSERT_EQ(started.status, 200);
        const std::string url = fresh.file_url(started.at("//PATH"));
        const std::string expected = fresh.device().download_job(1)->file.bytes();

        fresh.arm_file(c.m);
        auto a = get(url);
        EXPECT_EQ(a.curl_code, c.curl_code);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.body.size(), c.body_size);
        if (c.status == 200) {
            // The prefix check covers whole and cut bodies alike: after a drop at 1000 the first
            // 1000 bytes must still be right.
            EXPECT_TRUE(a.body == expected.substr(0, c.body_size));
        }
        EXPECT_EQ(a.has_header("Content-Length"), c.content_length);
        // Error answers announce a length too, but that of their own text, so only a 200 is held
        // to the file's size.
        if (c.status == 200 && c.content_length) {
            EXPECT_EQ(a.header("Content-Length"), std::to_string(kSize));
        }
        EXPECT_EQ(a.header("Transfer-Encoding") == "chunked", c.chunked);
        EXPECT_EQ(fresh.device().download_job(1)->gets, c.served ? 1u : 0u);

        // Only the armed GET is spoilt; SOAP requests never meet file misbehaviours.
        EXPECT_EQ(call(fresh.endpoint(), "getDownloadStatus", job_id(1)).status, 200);
        // For the row aimed at another path the misbehaviour is still armed here, and must leave
        // this GET alone as well.
        auto again = get(url);
        EXPECT_EQ(again.status, 200);
        EXPECT_TRUE(again.body == expected);
    }
}

// A served file of 200000 bytes, its URL and its bytes.
struct ServedFile {
    // Needs an emulator without earlier jobs, because the bytes are taken from job 1. The emulator
    // must also outlive any use of the URL, as it serves the file.
    explicit ServedFile(Emulator& emu) {
        Box box;
        box.number = "1";
        emu.device().add_box(box);
        emu.device().add_document(BoxKind::User, "1", Document::named("d"));
        emu.device().set_download_size(200000);
        emu.device().set_download_start_status("finish");
        auto started =
            call(emu.endpoint(), "download",
                 download_params("download", box_params("user_box", "1"), "PDF", "d", "1"));
        // EXPECT rather than ASSERT: a fatal assertion returns from the function, which googletest
        // does not allow in a constructor.
        EXPECT_EQ(started.status, 200) << started.body;
        url = emu.file_url(started.at("//PATH"));
        bytes = emu.device().download_job(1)->file.bytes();
    }
    std::string url;
    std::string bytes;
};

TEST_F(EmulatorDownload, FileServerAnswersRanges) {
    struct Case {
        const char* range;
        long status;
        const char* content_range;  // "" when none
        std::size_t first, length;  // the bytes expected in the body
    };
    // An end past the file is cut to the last byte: 199990-300000 gives 199990 to 199999, 10
    // bytes. A suffix counts from the end, so -100 starts at 200000 - 100 = 199900, and one longer
    // than the file gives all of it, still as 206. A first byte at or beyond 200000, or a suffix
    // of 0, leaves nothing to send and gives 416 with only the total size.
    const Case cases[] = {
        {"bytes=0-", 206, "bytes 0-199999/200000", 0, 200000},
        {"bytes=150000-", 206, "bytes 150000-199999/200000", 150000, 50000},
        {"bytes=10-19", 206, "bytes 10-19/200000", 10, 10},
        {"bytes=199999-199999", 206, "bytes 199999-199999/200000", 199999, 1},
        {"bytes=199990-300000", 206, "bytes 199990-199999/200000", 199990, 10},
        {"bytes=-100", 206, "bytes 199900-199999/200000", 199900, 100},
        {"bytes=-300000", 206, "bytes 0-199999/200000", 0, 200000},
        {"bytes=200000-", 416, "bytes */200000", 0, 0},
        {"bytes=900000-900001", 416, "bytes */200000", 0, 0},
        {"bytes=-0", 416, "bytes */200000", 0, 0},
        // Several ranges: the whole file (texts that are no byte ranges at all,
        // such as "bytes=20-10", cpp-httplib answers 416 itself).
        {"bytes=0-9,20-29", 200, "", 0, 200000},
    };
    Emulator fresh;
    ServedFile file(fresh);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        auto a = get(file.url, 10000, {std::string("Range: ") + c.range});
        EXPECT_EQ(a.curl_code, CURLE_OK);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.header("Content-Range"), c.content_range);
        EXPECT_EQ(a.header("Accept-Ranges"), "bytes");
        // For 416 only the headers matter here; its body and length are left unchecked.
        if (c.status != 416) {
            EXPECT_EQ(a.header("Content-Length"), std::to_string(c.length));
            EXPECT_TRUE(a.body == file.bytes.substr(c.first, c.length)) << a.body.size();
        }
    }
    // The SOAP endpoint never cuts its answers to a Range.
    const std::string body = mfpemu_test::envelope("getUserList", kAccount);
    // Sent over a bare connection so that the answer is seen exactly as it goes out. "Connection:
    // close" makes the server end the connection after answering, which read_until_closed waits
    // for.
    mfpemu_test::RawConnection soap(fresh.address());
    ASSERT_TRUE(
        soap.send("POST /SOAP/BoxService HTTP/1.1\r\nHost: x\r\nRange: bytes=0-9\r\n"
                  "Connection: close\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body));
    auto answer = soap.read_until_closed(10s);
    ASSERT_TRUE(answer);
    // rfind from position 0 matches only at the very start, so this demands a plain 200 rather
    // than a 206. The closing tag checked next shows that the end was not cut off.
    EXPECT_EQ(answer->rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << *answer;
    EXPECT_NE(answer->find("</SOAP-ENV:Envelope>"), std::string::npos) << *answer;
}

TEST_F(EmulatorDownload, ADroppedTransferResumesWithRangeOrRestartsWhereRangeIsIgnored) {
    Emulator fresh;
    ServedFile file(fresh);
    // Dropped half-way once: a Range request for the rest completes the file exactly.
    fresh.arm_file(Misbehaviour::drop_mid_body());
    auto cut = get(file.url);
    EXPECT_EQ(cut.curl_code, CURLE_PARTIAL_FILE);
    // Without an argument the drop comes at half the body, 100000 of 200000 bytes. It is asserted
    // because the next request resumes at exactly that offset.
    ASSERT_EQ(cut.body.size(), 100000u);
    auto rest = get(file.url, 10000, {"Range: bytes=100000-"});
    EXPECT_EQ(rest.status, 206);
    EXPECT_EQ(rest.header("Content-Range"), "bytes 100000-199999/200000");
    EXPECT_TRUE(cut.body + rest.body == file.bytes);

    // A resumed part can be dropped too: half of the part arrives.
    fresh.arm_file(Misbehaviour::drop_mid_body());
    // The half is now taken of the requested part: bytes 100000 to 199999 are 100000 bytes, of
    // which 50000 arrive.
    auto part = get(file.url, 10000, {"Range: bytes=100000-"});
    EXPECT_EQ(part.curl_code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(part.status, 206);
    EXPECT_TRUE(part.body == file.bytes.substr(100000, 50000)) << part.body.size();

    // A server that ignores Range answers 200 with the whole file, without
    // Content-Range or Accept-Ranges.
    fresh.arm_file(Misbehaviour::ignore_range(), 2);
    // The misbehaviour was armed for two GETs, and both must ignore the Range; the third one after
    // the loop is answered normally.
    for (int i = 0; i < 2; ++i) {
        auto whole = get(file.url, 10000, {"Range: bytes=100000-"});
        EXPECT_EQ(whole.status, 200);
        EXPECT_FALSE(whole.has_header("Content-Range"));
        EXPECT_FALSE(whole.has_header("Accept-Ranges"));
        EXPECT_TRUE(whole.body == file.bytes);
    }
    EXPECT_EQ(get(file.url, 10000, {"Range: bytes=100000-"}).status, 206) << "armed twice only";
    // Each GET here counts, whole, partial or dropped: the cut one, its rest, the dropped part,
    // two that ignored the Range and the last.
    EXPECT_EQ(fresh.device().download_job(1)->gets, 6u);
}

TEST_F(EmulatorDownload, UnknownPathsAreNotFound) {
    dev().set_download_start_status("finish");
    ASSERT_EQ(start().status, 200);
    // Each path misses in one way: no job, another page, another job id, something after the file
    // name, and the SOAP path, which the file server does not know.
    for (const char* path : {"/", "/download/1/report_1.pdf", "/download/2/report_2.pdf",
                             "/download/1/report_2.pdf/x", "/SOAP/BoxService"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(get(emu.file_url(path)).status, 404);
    }
    // The exact path is served, so the 404s above come from the paths and not from a file that is
    // not ready.
    EXPECT_EQ(get(emu.file_url("/download/1/report_2.pdf")).status, 200);
}

TEST_F(EmulatorDownload, SoapMisbehavioursCanAimAtOneJobMethod) {
    dev().set_job_script({"running", "finish"});
    // Both are armed before the start, which passes unharmed because each waits for its own
    // method.
    emu.arm(Misbehaviour::unavailable().only_for("getDownloadStatus"));
    emu.arm(Misbehaviour::drop_mid_body().only_for("finishDownload"));
    ASSERT_EQ(start().status, 200);
    EXPECT_EQ(poll(1).status, 503);
    EXPECT_EQ(dev().download_job(1)->polls, 0u);  // not performed
    // The refused poll used up no script entry, so this one still gets the first, "running".
    EXPECT_EQ(job_status(poll(1)), "running");
    // A dropped answer is performed: the job has ended all the same.
    EXPECT_EQ(finish(1, "cancel").curl_code, CURLE_PARTIAL_FILE);
    EXPECT_TRUE(dev().download_job(1)->ended);
    EXPECT_EQ(dev().download_job(1)->job_result, "cancel");
    // Both misbehaviours have met their method and been used up.
    EXPECT_EQ(emu.misbehaviours().pending(), 0);
}

}  // namespace
