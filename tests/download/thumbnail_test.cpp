/*
 * Sends lists of document names through the client's thumbnail call and checks that every name
 * leads to its own device request and its own result, with an image file when the answer holds an
 * image. The fixture seeds user box 1 with three documents. A test submits names, waits for the
 * finals expected under the returned request id, then compares the delivered results with the
 * emulator's record of requests and the files on disk. Tests that read the log also pass a barrier
 * first, because the results alone do not show that the closing message has been written.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "download/download_fixture.h"
#include "operations/operations_fixture.h"
#include "support/log_capture.h"

namespace tarnwick::testing {
namespace {

using Strings = std::vector<std::string>;

class ThumbnailTest : public DownloadTest {
  protected:
    // The base set-up must run first: the loop puts documents into user box 1, which this class
    // does not create. A refused document ends the set-up, and the test body is then skipped.
    void SetUp() override {
        DownloadTest::SetUp();
        for (const char* name : {"alpha", "beta", "gamma"}) {
            ASSERT_TRUE(emulator_.device().add_document(mfpemu::BoxKind::User, "1",
                                                        mfpemu::Document::named(name)));
        }
    }

    // The returned request id links everything later in a test: the wait, the results and the
    // cancel.
    int thumbnails(const Strings& names) {
        return client_->service_doc_get_thumbnail(BoxHandle(BOX_TYPE_USER, "1", "pw1"), names);
    }

    std::string image_of(const std::string& name) {
        auto image = emulator_.device().thumbnail_image(mfpemu::BoxKind::User, "1", name);
        // An EXPECT is used because ASSERT macros return void and cannot stand in a function that
        // returns a string. A missing image fails the test, and the empty string lets the caller
        // go on.
        EXPECT_TRUE(image) << name;
        return image ? *image : std::string();
    }

    // The document names the emulator was asked for, in order.
    Strings asked_names() const {
        Strings out;
        for (const auto& record : emulator_.requests()) {
            if (record.method == "getThumbnail") out.push_back(record.value("DocumentName"));
        }
        return out;
    }

    // Checks one delivered thumbnail against the device's image and its file.
    void expect_thumbnail(const JobResult& r, const std::string& name) {
        SCOPED_TRACE(name);
        EXPECT_EQ(r.kind, JobResult::Kind::THUMBNAIL);
        EXPECT_EQ(r.result_code, RESULT_CODE_SUCCESS);
        EXPECT_EQ(r.service_id, SERVICE_ID_DOC_GET_THUMBNAIL);
        EXPECT_EQ(r.doc_name, name);
        // The path is built from box kind, box number and document name, so "gamma" gives
        // user_box_1_gamma.JPG.
        const std::string path = dir_ + "/user_box_1_" + name + ".JPG";
        EXPECT_EQ(r.local_path, path);
        EXPECT_TRUE(same_bytes(file_bytes(path), image_of(name)));
    }
};

TEST_F(ThumbnailTest, OneCallAndOneResultPerNameInListOrder) {
    LogCapture log;
    // The order differs from the seeding order alpha, beta, gamma, so results sorted as the box
    // stores them would fail.
    const int id = thumbnails({"gamma", "alpha", "beta"});
    ASSERT_TRUE(jobs_.wait_finals(id, 3));
    barrier();

    auto results = results_of(id);
    ASSERT_EQ(results.size(), 3u);
    expect_thumbnail(results[0], "gamma");
    expect_thumbnail(results[1], "alpha");
    expect_thumbnail(results[2], "beta");
    EXPECT_EQ(asked_names(), (Strings{"gamma", "alpha", "beta"}));
    // Each call carries the box and one name; the list itself is never sent.
    const auto first = emulator_.requests().front();
    EXPECT_EQ(describe(first.params),
              (Strings{"UserName=alice", "UserPassword=secret", "BoxKind=user_box", "BoxNumber=1",
                       "BoxPassword=pw1", "DocumentName=gamma"}));
    EXPECT_TRUE(log.has_message("SoapThread::get_thumbnail() - [1/3] Doc[gamma]"));
    EXPECT_TRUE(log.has_message("SoapThread::get_thumbnail() - [3/3] Doc[beta]"));
    EXPECT_TRUE(log.has_message("SoapThread::get_thumbnail() OK"));
}

TEST_F(ThumbnailTest, UnknownNameGivesItsFaultAndTheLoopGoesOn) {
    LogCapture log;
    // The unknown name stands in the middle: a loop that stopped at the fault would lose "beta".
    const int id = thumbnails({"alpha", "nothing", "beta"});
    ASSERT_TRUE(jobs_.wait_finals(id, 3));
    barrier();

    auto results = results_of(id);
    ASSERT_EQ(results.size(), 3u);
    expect_thumbnail(results[0], "alpha");
    EXPECT_EQ(results[1].result_code, RESULT_CODE_SOAP_FAULT);
    EXPECT_EQ(results[1].error_code, mfpemu::kDocumentNotFound);
    EXPECT_EQ(results[1].service_id, SERVICE_ID_DOC_GET_THUMBNAIL);
    EXPECT_EQ(results[1].req_id, id);
    expect_thumbnail(results[2], "beta");
    EXPECT_EQ(files(), (Strings{"user_box_1_alpha.JPG", "user_box_1_beta.JPG"}));
    // One failed name is enough for the NG message, although the other two were delivered.
    EXPECT_TRUE(log.has_message("SoapThread::get_thumbnail() NG"));
}

TEST_F(ThumbnailTest, CancelWhileTheFirstCallRunsEndsAfterIt) {
    LogCapture log;
    jobs_.hold();
    const int id = thumbnails({"alpha", "beta", "gamma"});
    // The hold lasts until the cancel is accepted. Without it the job could move on to "beta"
    // before the cancel arrives.
    ASSERT_TRUE(emulator_.wait_for_request(1, std::chrono::seconds(10)));
    ASSERT_TRUE(client_->cancel_request(id));
    jobs_.release();
    // Two finals are due: the thumbnail of "alpha" and a single cancel result that stands for both
    // remaining names.
    ASSERT_TRUE(jobs_.wait_finals(id, 2));
    barrier();

    auto results = results_of(id);
    ASSERT_EQ(results.size(), 2u);
    expect_thumbnail(results[0], "alpha");
    EXPECT_EQ(results[1].kind, JobResult::Kind::PLAIN);
    EXPECT_EQ(results[1].result_code, RESULT_CODE_CANCEL);
    EXPECT_EQ(results[1].service_id, SERVICE_ID_DOC_GET_THUMBNAIL);
    EXPECT_EQ(asked_names(), Strings{"alpha"});
    EXPECT_TRUE(log.has_message("SoapThread::get_thumbnail() Cancel"));
}

TEST_F(ThumbnailTest, EmptyListMakesNoCallAndNoResult) {
    LogCapture log;
    const int id = thumbnails({});
    ASSERT_GT(id, 0);
    // There is no final to wait for here. Without the barrier the checks for emptiness could pass
    // before the job had run.
    barrier();
    EXPECT_TRUE(results_of(id).empty());
    EXPECT_EQ(asked_names(), Strings{});
    EXPECT_TRUE(log.has_message("SoapThread::get_thumbnail() OK"));
}

TEST_F(ThumbnailTest, SameNameTwiceIsFetchedTwiceIntoOneFile) {
    const int id = thumbnails({"alpha", "alpha"});
    ASSERT_TRUE(jobs_.wait_finals(id, 2));
    auto results = results_of(id);
    ASSERT_EQ(results.size(), 2u);
    expect_thumbnail(results[0], "alpha");
    expect_thumbnail(results[1], "alpha");
    EXPECT_EQ(asked_names(), (Strings{"alpha", "alpha"}));
    // The path depends on the box and the name alone, so both results point to the same file.
    EXPECT_EQ(files(), Strings{"user_box_1_alpha.JPG"});
}

TEST_F(ThumbnailTest, AnswerWithoutImageIsDeliveredWithoutAFile) {
    mfpemu::ThumbnailStyle style;
    style.with_image_data = false;
    emulator_.device().set_thumbnail_style(style);
    LogCapture log;
    const int id = thumbnails({"alpha"});
    ASSERT_TRUE(jobs_.wait_finals(id));
    barrier();
    auto results = results_of(id);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].kind, JobResult::Kind::THUMBNAIL);
    EXPECT_EQ(results[0].result_code, RESULT_CODE_SUCCESS);
    // The empty path tells the receiver that no file exists, while kind and code still report
    // success.
    EXPECT_EQ(results[0].local_path, "");
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(log.has_message("SoapThread::get_thumbnail() OK"));
}

}  // namespace
}  // namespace tarnwick::testing
