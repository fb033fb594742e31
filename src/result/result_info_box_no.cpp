/*
 * Reads the box path from a BOX_FREE_MIN_NO answer through read_root, skipping other elements with
 * a log line.
 */
#include <cstring>

#include "tarnwick/log.h"
#include "tarnwick/result.h"

namespace tarnwick {

ResultInfo_BoxNo::ResultInfo_BoxNo(const RequestInfo& request, RESULT_CODE code)
    : ResultInfo(request, code) {}

ResultInfo_BoxNo::ResultInfo_BoxNo(const ResultInfo_BoxNo& other) = default;

// The base assignment carries the code and fault along, so the copy reports the same outcome as
// the source.
ResultInfo_BoxNo& ResultInfo_BoxNo::operator=(const ResultInfo_BoxNo& other) {
    if (this != &other) {
        ResultInfo::operator=(other);
        box_path_ = other.box_path_;
    }
    return *this;
}

ResultInfo_BoxNo::~ResultInfo_BoxNo() = default;

void ResultInfo_BoxNo::load_xml(const XmlNode& body) {
    LogManager::log().puts(Log::FINE, "ResultInfo_BoxNo::loadXml()");
    // Runs only once the root is found; on an invalid answer box_path_ keeps its earlier value.
    read_root(body, "BOX_FREE_MIN_NO", [this](const XmlNode& root) {
        for (XmlNode child = root.first_child(); child; child = child.next_sibling()) {
            const char* name = child.local_name();
            if (std::strcmp(name, "BoxBaseInfo") == 0) {
                box_path_.set_box_base_info(child);
            } else {
                LogManager::log().puts(Log::FINE, "Unknown node [%s]", name);
            }
        }
    });
}

}  // namespace tarnwick
