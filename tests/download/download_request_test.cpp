/*
 * Checks how download, preview and thumbnail calls treat their arguments. Good ones are followed
 * to the emulator, where the parameters of the recorded call are compared with the expected list;
 * bad ones must be refused with a given message. The first test relies on request ids and
 * "download" calls counting up together, one of each per case.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "operations/operations_fixture.h"
#include "tarnwick/client.h"

namespace tarnwick::testing {
namespace {

using Strings = std::vector<std::string>;

// Adds a way to pick one job's opening call out of the emulator's record, where later calls of
// earlier jobs may lie in between.
class DownloadRequestTest : public OperationsTest {
  protected:
    // The nth "download" call the emulator received (1-based), whatever else
    // the jobs sent around it.
    std::optional<mfpemu::RequestRecord> nth_download_call(int n) {
        // Each call scans again from the first record, so nothing is remembered between calls.
        // With the record "download", "getDownloadStatus", "download" and n = 2, the match comes
        // at k = 3. The ten seconds apply to each record waited for, not to the whole search.
        int seen = 0;
        for (std::size_t k = 1;; ++k) {
            auto record = emulator_.wait_for_request(k, std::chrono::seconds(10));
            if (!record) return std::nullopt;
            if (record->method == "download" && ++seen == n) return record;
        }
    }
};

// What a download or preview job sends first is the queued request itself.
TEST_F(DownloadRequestTest, QueuedRequestGoesOutAsTheJobsFirstCall) {
    // An expected entry without "=" stands for a parameter with an empty value, as "BoxPassword"
    // does where the handle's password is "".
    struct Case {
        const char* what;
        std::function<int(MfpSoapClient&)> call;
        Strings params;
    } cases[] = {
        {"download PDF page 0",
         [](MfpSoapClient& c) {
             return c.service_doc_download(BoxHandle(BOX_TYPE_USER, "0001", "pw"), IMAGE_TYPE_PDF,
                                           "doc0001", 0);
         },
         {"UserName", "UserPassword", "DownloadType=download", "BoxKind=user_box", "BoxNumber=0001",
          "BoxPassword=pw", "ImageType=PDF", "DocumentName=doc0001", "PageNo=0"}},
        {"download JPG of a polling box",
         [](MfpSoapClient& c) {
             // The largest 32-bit unsigned value; formatted as signed it would go out as -1.
             return c.service_doc_download(BoxHandle(BOX_TYPE_FAX_POLLING, "9", ""), IMAGE_TYPE_JPG,
                                           "fax", 4294967295u);
         },
         {"UserName", "UserPassword", "DownloadType=download", "BoxKind=fax_polling_box",
          "BoxNumber=9", "BoxPassword", "ImageType=JPG", "DocumentName=fax", "PageNo=4294967295"}},
        {"preview is always TIFF",
         [](MfpSoapClient& c) {
             return c.service_doc_get_preview(BoxHandle(BOX_TYPE_FAX, "3", ""), "scan", 2);
         },
         {"UserName", "UserPassword", "DownloadType=preview", "BoxKind=fax_box", "BoxNumber=3",
          "BoxPassword", "ImageType=TIFF", "DocumentName=scan", "PageNo=2"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The first id is 1, and the same n then selects the matching call. A preview counts too,
        // since it also goes out as "download" and differs in DownloadType.
        ASSERT_EQ(c.call(*client_), ++n) << c.what;
        auto record = nth_download_call(n);
        ASSERT_TRUE(record) << c.what;
        EXPECT_EQ(describe(record->params), c.params) << c.what;
    }
}

TEST_F(DownloadRequestTest, BadArgumentsAreRefusedWithTheirLine) {
    // A valid box, so that the refusal can only come from the other argument.
    const BoxHandle box(BOX_TYPE_USER, "1", "");
    expect_refused({
        {"download image type 0",
         [&](MfpSoapClient& c) { return c.service_doc_download(box, IMAGE_TYPE_UNKNOWN, "a", 1); },
         "[ImageType] - Invalid value."},
        {"preview without name",
         [&](MfpSoapClient& c) { return c.service_doc_get_preview(box, nullptr, 1); },
         "[(null)] - Is Null."},
        {"thumbnails without list",
         [&](MfpSoapClient& c) {
             // The cast selects the overload that takes a pointer to the list; the case below
             // passes the list itself.
             return c.service_doc_get_thumbnail(
                 box, static_cast<const std::vector<std::string>*>(nullptr));
         },
         "DocumentNameList is NULL"},
        {"thumbnails of a bad box",
         [&](MfpSoapClient& c) {
             return c.service_doc_get_thumbnail(BoxHandle(BOX_TYPE_USER, "x", ""), Strings{"a"});
         },
         "[BoxNumber] - Includes not number charcter."},
    });
}

}  // namespace
}  // namespace tarnwick::testing
