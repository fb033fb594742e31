#include "tarnwick/log.h"
#include "tarnwick/result.h"

namespace tarnwick {

ResultInfo* ResultInfo::create_result_info(const RequestInfo& request) {
    switch (request.get_service_id()) {
        case SERVICE_ID_DOC_COPY:
        case SERVICE_ID_DOC_MOVE:
            return new ResultInfo(request, RESULT_CODE_SUCCESS);
        case SERVICE_ID_USER_GET_LIST:
            return new ResultInfo_UserList(request, RESULT_CODE_SUCCESS);
        default:
            break;
    }
    LogManager::log().puts(Log::ERR, "Unknown ServiceID(%d)",
                           static_cast<int>(request.get_service_id()));
    return nullptr;
}

}  // namespace tarnwick
