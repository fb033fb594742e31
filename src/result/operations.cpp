/*
 * Holds one constant table that ties each service id to its SOAP method name, its result factory,
 * its copier and the way its request is run. Lookups go through row(), which turns an id into an
 * index, so the order of the table is part of its meaning and is checked at compile time. The
 * factories and copiers are instances of two small templates, stored as plain function pointers
 * that are null where an operation has none. copy_result() starts from the row of the result's id
 * and falls back to a search by class. Nothing here changes at run time.
 */
#include "result/operations.h"

#include <typeinfo>

#include "tarnwick/result.h"

namespace tarnwick {

namespace {

// Hands back a bare owning pointer, so whoever calls through the row must take charge of deleting
// it. The result starts out as a success.
template <typename Result>
ResultInfo* make(const RequestInfo& request) {
    return new Result(request, RESULT_CODE_SUCCESS);
}

template <typename Result>
std::unique_ptr<ResultInfo> copy(const ResultInfo& result) {
    // Exactly the class: a derived one (a thumbnail is a document's
    // attributes) has a row of its own.
    if (typeid(result) != typeid(Result)) return nullptr;
    // The exact type match above makes this downcast valid and keeps the copy from dropping fields
    // of a derived class.
    return std::make_unique<Result>(static_cast<const Result&>(result));
}

constexpr Route EXCHANGE = Route::EXCHANGE;
constexpr OnePassList TREE = OnePassList::NONE;
constexpr Progress ONE = Progress::NONE;

// clang-format off
constexpr OperationRow ROWS[] = {
    {SERVICE_ID_BOX_GET_LIST, "getBoxList", make<ResultInfo_BoxList>, nullptr,
     EXCHANGE, OnePassList::BOXES, ONE},
    {SERVICE_ID_BOX_GET_INFO, "getBoxAttribute", make<ResultInfo_BoxInfo>, copy<ResultInfo_BoxInfo>,
     EXCHANGE, TREE, ONE},
    {SERVICE_ID_BOX_CREATE, "createBox", make<ResultInfo_BoxInfo>, copy<ResultInfo_BoxInfo>,
     EXCHANGE, TREE, ONE},
    {SERVICE_ID_BOX_GET_MIN_NO, "getBoxMinNo", make<ResultInfo_BoxNo>, copy<ResultInfo_BoxNo>,
     EXCHANGE, TREE, ONE},
    {SERVICE_ID_BOX_MODIFY, "modifyBox", make<ResultInfo_BoxInfo>, copy<ResultInfo_BoxInfo>,
     EXCHANGE, TREE, ONE},
    {SERVICE_ID_FAX_SEND_BOX_MODIFY, "modifyFaxSendBox", make<ResultInfo_BoxInfo>,
     copy<ResultInfo_BoxInfo>, EXCHANGE, TREE, ONE},
    {SERVICE_ID_BOX_REMOVE, "removeBox", make<ResultInfo_RemovedBoxList>, nullptr,
     EXCHANGE, TREE, ONE},
    {SERVICE_ID_DOC_GET_LIST, "getDocList", make<ResultInfo_DocList>, nullptr,
     EXCHANGE, OnePassList::DOCUMENTS, ONE},
    {SERVICE_ID_DOC_GET_INFO, "getDocAttribute", make<ResultInfo_DocInfo>, copy<ResultInfo_DocInfo>,
     EXCHANGE, TREE, ONE},
    {SERVICE_ID_DOC_MODIFY, "modifyDocAttribute", make<ResultInfo_DocInfo>,
     copy<ResultInfo_DocInfo>, EXCHANGE, TREE, ONE},
    {SERVICE_ID_DOC_COPY, "copyDoc", make<ResultInfo>, nullptr, EXCHANGE, TREE, ONE},
    {SERVICE_ID_DOC_MOVE, "moveDoc", make<ResultInfo>, nullptr, EXCHANGE, TREE, ONE},
    {SERVICE_ID_DOC_REMOVE, "removeDoc", make<ResultInfo_RemovedDocList>, nullptr,
     EXCHANGE, TREE, ONE},
    {SERVICE_ID_DOC_REMOVE_ALL, "removeDocAll", make<ResultInfo_RemovedDocList>, nullptr,
     EXCHANGE, TREE, ONE},
    {SERVICE_ID_USER_GET_LIST, "getUserList", make<ResultInfo_UserList>, copy<ResultInfo_UserList>,
     EXCHANGE, OnePassList::USERS, ONE},
    // The request starts the job: its answer is the job's status.
    {SERVICE_ID_DOC_DOWNLOAD, "download", make<ResultInfo_DownloadStatus>,
     copy<ResultInfo_DownloadStatus>, Route::DOWNLOAD_JOB, TREE, Progress::DOWNLOAD},
    {SERVICE_ID_DOC_GET_PREVIEW, "download", make<ResultInfo_DownloadStatus>,
     copy<ResultInfo_DownloadStatus>, Route::DOWNLOAD_JOB, TREE, Progress::DOWNLOAD},
    {SERVICE_ID_DOC_GET_THUMBNAIL, "getThumbnail", make<ResultInfo_Thumbnail>,
     copy<ResultInfo_Thumbnail>, Route::THUMBNAIL_LOOP, TREE, Progress::PER_DOCUMENT},
    // Made by the download job only; no request carries it.
    {SERVICE_ID_DOWNLOAD_PROGRESS, "", nullptr, copy<ResultInfo_DownloadProgress>,
     EXCHANGE, TREE, Progress::NOTICE},
    {SERVICE_ID_GET_DOWNLOAD_STATUS, "getDownloadStatus", make<ResultInfo_DownloadStatus>,
     copy<ResultInfo_DownloadStatus>, EXCHANGE, TREE, ONE},
    // Its answer is the download's final result.
    {SERVICE_ID_FINISH_DOWNLOAD, "finishDownload", make<ResultInfo_Download>,
     copy<ResultInfo_Download>, EXCHANGE, TREE, ONE},
};
// clang-format on

constexpr std::size_t COUNT = sizeof ROWS / sizeof ROWS[0];

constexpr bool rows_follow_ids() {
    for (std::size_t i = 0; i < COUNT; ++i) {
        // Row 0 must hold id 1, row 1 id 2, and so on; a gap, a duplicate or a swapped pair fails
        // here and stops the build.
        if (static_cast<std::size_t>(ROWS[i].id) != i + 1) return false;
    }
    return true;
}
static_assert(rows_follow_ids(), "row i holds service id i + 1, so that an id finds its row");

// Its make and copy are null, so callers must test them before calling. It stands outside ROWS, so
// walking from begin() to end() doesn't meet it.
constexpr OperationRow NO_SERVICE = {
    static_cast<SERVICE_ID>(0), "", nullptr, nullptr, EXCHANGE, TREE, ONE};

}  // namespace

namespace operations {

const OperationRow& row(SERVICE_ID id) {
    // The signed wide type lets zero and negative ids fail the range test instead of wrapping.
    // With 21 rows, id 21 gives ROWS[20] and id 22 gives NO_SERVICE.
    const auto value = static_cast<long long>(id);
    if (value < 1 || value > static_cast<long long>(COUNT)) return NO_SERVICE;
    return ROWS[value - 1];
}

const OperationRow* begin() { return ROWS; }
const OperationRow* end() { return ROWS + COUNT; }
std::size_t count() { return COUNT; }

// Goes by the service id alone, not the class; an id without a row counts as no notice.
bool is_notice(const ResultInfo& result) {
    return row(result.get_service_id()).progress == Progress::NOTICE;
}

std::unique_ptr<ResultInfo> copy_result(const ResultInfo& result) {
    // Mostly the class of the result's own row; a job's results also have the
    // class of one of its steps (a download's final result is finishDownload's).
    if (const auto copy = row(result.get_service_id()).copy) {
        // Null here means the class differs from the row's, so the search below takes over.
        if (std::unique_ptr<ResultInfo> made = copy(result)) return made;
    }
    // Several rows share a copier, but each accepts just its exact class, so whichever matches
    // first makes the same copy. A ResultInfo_Download carrying the id of DOC_DOWNLOAD fails its
    // own row, which expects ResultInfo_DownloadStatus, and is matched at the FINISH_DOWNLOAD row.
    for (const OperationRow& other : ROWS) {
        if (other.copy == nullptr) continue;
        if (std::unique_ptr<ResultInfo> made = other.copy(result)) return made;
    }
    // Reached by a plain ResultInfo, which is copied whole, and by classes without a copier, which
    // are cut down to their base part. The caller therefore never gets null.
    return std::make_unique<ResultInfo>(result);
}

}  // namespace operations

// Never null: ids without a method give "". Two ids share "download", so a name doesn't lead back
// to a single id.
const char* get_soap_method_name(SERVICE_ID id) { return operations::row(id).method; }

}  // namespace tarnwick
