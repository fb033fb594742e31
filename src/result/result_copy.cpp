/*
 * Copies a result by testing its exact run-time class against the copyable classes, and copies the
 * base part alone when none of them matches.
 */
#include "result/result_copy.h"

#include <typeinfo>

#include "tarnwick/result.h"

namespace tarnwick {

namespace {

template <typename Result>
bool copy_if(const ResultInfo& result, std::unique_ptr<ResultInfo>& copy) {
    // An exact typeid match, unlike dynamic_cast, never takes a further derived object for Result
    // and slices it, so the order of the tests is free.
    if (typeid(result) != typeid(Result)) return false;
    copy = std::make_unique<Result>(static_cast<const Result&>(result));
    return true;
}

}  // namespace

std::unique_ptr<ResultInfo> copy_result(const ResultInfo& result) {
    std::unique_ptr<ResultInfo> copy;
    if (copy_if<ResultInfo_DownloadProgress>(result, copy) ||
        copy_if<ResultInfo_Download>(result, copy) ||
        copy_if<ResultInfo_DownloadStatus>(result, copy) ||
        copy_if<ResultInfo_Thumbnail>(result, copy) || copy_if<ResultInfo_DocInfo>(result, copy) ||
        copy_if<ResultInfo_BoxInfo>(result, copy) || copy_if<ResultInfo_BoxNo>(result, copy) ||
        copy_if<ResultInfo_UserList>(result, copy)) {
        return copy;
    }
    return std::make_unique<ResultInfo>(result);
}

}  // namespace tarnwick
