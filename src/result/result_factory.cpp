/*
 * Chooses the result class that fits the answer of a request's service, so that the virtual
 * load_xml then reads the right elements. Each object starts as RESULT_CODE_SUCCESS and turns into
 * an error only when a later step sets another code. The object comes from plain new, so the
 * caller owns it, and an id outside the switch gives null.
 */
#include "tarnwick/log.h"
#include "tarnwick/result.h"

namespace tarnwick {

ResultInfo* ResultInfo::create_result_info(const RequestInfo& request) {
    switch (request.get_service_id()) {
        case SERVICE_ID_BOX_GET_LIST:
            return new ResultInfo_BoxList(request, RESULT_CODE_SUCCESS);
        case SERVICE_ID_BOX_GET_INFO:
        case SERVICE_ID_BOX_CREATE:
        case SERVICE_ID_BOX_MODIFY:
        case SERVICE_ID_FAX_SEND_BOX_MODIFY:
            return new ResultInfo_BoxInfo(request, RESULT_CODE_SUCCESS);
        case SERVICE_ID_BOX_GET_MIN_NO:
            return new ResultInfo_BoxNo(request, RESULT_CODE_SUCCESS);
        case SERVICE_ID_BOX_REMOVE:
            return new ResultInfo_RemovedBoxList(request, RESULT_CODE_SUCCESS);
        case SERVICE_ID_DOC_GET_LIST:
            return new ResultInfo_DocList(request, RESULT_CODE_SUCCESS);
        case SERVICE_ID_DOC_GET_INFO:
        case SERVICE_ID_DOC_MODIFY:
            return new ResultInfo_DocInfo(request, RESULT_CODE_SUCCESS);
        case SERVICE_ID_DOC_COPY:
        case SERVICE_ID_DOC_MOVE:
            // Copy and move get the base class, whose load_xml reads nothing from the body.
            return new ResultInfo(request, RESULT_CODE_SUCCESS);
        case SERVICE_ID_DOC_REMOVE:
        case SERVICE_ID_DOC_REMOVE_ALL:
            return new ResultInfo_RemovedDocList(request, RESULT_CODE_SUCCESS);
        case SERVICE_ID_USER_GET_LIST:
            return new ResultInfo_UserList(request, RESULT_CODE_SUCCESS);
        case SERVICE_ID_DOC_DOWNLOAD:
        case SERVICE_ID_DOC_GET_PREVIEW:
        case SERVICE_ID_GET_DOWNLOAD_STATUS:
            // A download, a preview and a status query share one class; only
            // SERVICE_ID_FINISH_DOWNLOAD gets ResultInfo_Download.
            return new ResultInfo_DownloadStatus(request, RESULT_CODE_SUCCESS);
        case SERVICE_ID_DOC_GET_THUMBNAIL:
            return new ResultInfo_Thumbnail(request, RESULT_CODE_SUCCESS);
        case SERVICE_ID_FINISH_DOWNLOAD:
            return new ResultInfo_Download(request, RESULT_CODE_SUCCESS);
        default:
            break;
    }
    // An id without a case is logged and yields null, so a new service needs its own case above.
    LogManager::log().puts(Log::ERR, "Unknown ServiceID(%d)",
                           static_cast<int>(request.get_service_id()));
    return nullptr;
}

}  // namespace tarnwick
