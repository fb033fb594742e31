#include "tarnwick/log.h"
#include "tarnwick/result.h"

namespace tarnwick {

ResultInfo_DownloadProgress::ResultInfo_DownloadProgress(const RequestInfo& request,
                                                         RESULT_CODE code)
    : ResultInfo(request, code) {
    // A notice is told apart by its service id, whichever request it serves.
    set_service_id(SERVICE_ID_DOWNLOAD_PROGRESS);
}

ResultInfo_DownloadProgress::~ResultInfo_DownloadProgress() = default;

void ResultInfo_DownloadProgress::load_xml(const XmlNode&) {
    LogManager::log().puts(Log::FINE, "ResultInfo_DownloadProgress::loadXml()");
}

}  // namespace tarnwick
