/*
 * Reads the state of a download job from a DOWNLOAD_STATUS answer: its number, its status text and
 * a path. load_xml walks two levels, first the JobInfo elements under the root and then the fields
 * inside each. Names it does not know are logged at either level and otherwise passed over.
 */
#include <cstring>

#include "tarnwick/log.h"
#include "tarnwick/result.h"

namespace tarnwick {

ResultInfo_DownloadStatus::ResultInfo_DownloadStatus(const RequestInfo& request, RESULT_CODE code)
    : ResultInfo(request, code) {}

ResultInfo_DownloadStatus::~ResultInfo_DownloadStatus() = default;

void ResultInfo_DownloadStatus::load_xml(const XmlNode& body) {
    LogManager::log().puts(Log::FINE, "ResultInfo_DownloadStatus::loadXml()");
    read_root(body, "DOWNLOAD_STATUS", [this](const XmlNode& root) {
        for (XmlNode child = root.first_child(); child; child = child.next_sibling()) {
            const char* name = child.local_name();
            if (std::strcmp(name, "JobInfo") != 0) {
                LogManager::log().puts(Log::FINE, "Unknown node [%s]", name);
                continue;
            }
            // The fields of every JobInfo go to the same members, so with several of them the last
            // value read wins. A field whose element is absent is not touched by this loop.
            for (XmlNode item = child.first_child(); item; item = item.next_sibling()) {
                const char* item_name = item.local_name();
                if (std::strcmp(item_name, "JobID") == 0) {
                    job_id_ = XmlParseUtil::get_uint_value_from_simple_type(item);
                } else if (std::strcmp(item_name, "JobStatus") == 0) {
                    job_status_ = XmlParseUtil::get_str_value_from_simple_type(item);
                } else if (std::strcmp(item_name, "PATH") == 0) {
                    path_ = XmlParseUtil::get_str_value_from_simple_type(item);
                } else {
                    LogManager::log().puts(Log::FINE, "Unknown node [%s]", item_name);
                }
            }
        }
    });
}

}  // namespace tarnwick
