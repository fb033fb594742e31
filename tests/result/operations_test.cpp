/*
 * Checks the table of operations and the copying of results. A result is made from a table row or
 * built by hand, goes through operations::copy_result, and the copy is compared with the source by
 * class and by fields. Ids that have no row must still give a usable, neutral one.
 */
#include "result/operations.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "tarnwick/result.h"

namespace tarnwick {
namespace {

RequestInfo request(SERVICE_ID id) { return RequestInfo(id, 7, "10.0.0.5"); }

// A result kept past its delivery keeps its class and fields, whatever the
// service id it carries; the uncopyable lists keep their base fields.
TEST(Operations, ACopyKeepsTheResultsClass) {
    for (const OperationRow* row = operations::begin(); row != operations::end(); ++row) {
        SCOPED_TRACE(row->method);
        // A row without a make function has no result to copy, and calling the null pointer would
        // crash.
        if (row->make == nullptr) continue;
        std::unique_ptr<ResultInfo> made(row->make(request(row->id)));
        made->set_result_code(RESULT_CODE_SOAP_FAULT, 0, "kept");
        std::unique_ptr<ResultInfo> copy = operations::copy_result(*made);
        // typeid of a reference to a polymorphic object gives its dynamic class; typeid of the
        // unique_ptr would give the pointer's own type for every row.
        const ResultInfo& original = *made;
        const ResultInfo& kept = *copy;
        const bool list = typeid(original) == typeid(ResultInfo_BoxList) ||
                          typeid(original) == typeid(ResultInfo_DocList) ||
                          typeid(original) == typeid(ResultInfo_RemovedBoxList) ||
                          typeid(original) == typeid(ResultInfo_RemovedDocList);
        // The four list classes come back as ResultInfo itself, so a copy of one must not be cast
        // to its list class.
        EXPECT_EQ(typeid(kept), list ? typeid(ResultInfo) : typeid(original));
        EXPECT_EQ(copy->get_service_id(), row->id);
        EXPECT_EQ(copy->get_req_id(), 7);
        EXPECT_EQ(copy->get_result_code(), RESULT_CODE_SOAP_FAULT);
        EXPECT_STREQ(copy->get_error_msg(), "kept");
    }
}

TEST(Operations, AJobsResultsAreCopiedInTheirOwnClass) {
    const RequestInfo download = request(SERVICE_ID_DOC_DOWNLOAD);
    ResultInfo_Download done(request(SERVICE_ID_FINISH_DOWNLOAD), RESULT_CODE_SUCCESS);
    // The result is built with one id and then takes over the download's request, so the copy has
    // to carry the later id and still be a ResultInfo_Download.
    done.set_request_info(download);
    done.set_local_file_path("/tmp/page.pdf");
    std::unique_ptr<ResultInfo> copy = operations::copy_result(done);
    const auto* kept = dynamic_cast<const ResultInfo_Download*>(copy.get());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->get_service_id(), SERVICE_ID_DOC_DOWNLOAD);
    EXPECT_STREQ(kept->get_local_file_path(), "/tmp/page.pdf");

    ResultInfo_DownloadProgress notice(download, RESULT_CODE_SUCCESS);
    notice.set_download_status(DAWNLOAD_STATUS_WAITING);
    // Both results carry the same download request here, so the id alone cannot tell a notice from
    // the finished result.
    EXPECT_TRUE(operations::is_notice(notice));
    EXPECT_FALSE(operations::is_notice(done));
    copy = operations::copy_result(notice);
    const auto* progress = dynamic_cast<const ResultInfo_DownloadProgress*>(copy.get());
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->get_download_status(), DAWNLOAD_STATUS_WAITING);

    // A fault of an operation whose answers have a class of their own is a
    // plain result, and is copied as one.
    ResultInfo fault(request(SERVICE_ID_DOC_GET_INFO), RESULT_CODE_SOAP_FAULT);
    copy = operations::copy_result(fault);
    const ResultInfo& plain = *copy;
    EXPECT_EQ(typeid(plain), typeid(ResultInfo));
}

TEST(Operations, IdsWithoutARowAreAPlainExchangeWithoutAResult) {
    // A lookup that indexed by these ids without a range check could read outside its table.
    for (int id : {-1, 0, 22, 1000}) {
        SCOPED_TRACE(id);
        const OperationRow& row = operations::row(static_cast<SERVICE_ID>(id));
        EXPECT_STREQ(row.method, "");
        EXPECT_EQ(row.make, nullptr);
        EXPECT_EQ(row.route, Route::EXCHANGE);
        EXPECT_EQ(row.progress, Progress::NONE);
        EXPECT_EQ(row.one_pass, OnePassList::NONE);
    }
}

}  // namespace
}  // namespace tarnwick
