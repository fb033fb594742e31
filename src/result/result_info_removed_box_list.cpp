#include <cstring>
#include <string>

#include "result/child_walk.h"
#include "tarnwick/log.h"
#include "tarnwick/result.h"
#include "tarnwick/xml_parse_util.h"

namespace tarnwick {

ResultInfo_RemovedBoxList::ResultInfo_RemovedBoxList(const RequestInfo& request, RESULT_CODE code)
    : ResultInfo(request, code) {}

ResultInfo_RemovedBoxList::~ResultInfo_RemovedBoxList() = default;

const BoxRemoveResult& ResultInfo_RemovedBoxList::get_error_box_at(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= list_.size()) {
        static const BoxRemoveResult empty;
        LogManager::log().puts(Log::WARN,
                               "ResultInfo_RemovedBoxList::get_error_box_at(%d) out of range[%zu]",
                               index, list_.size());
        return empty;
    }
    return list_[static_cast<std::size_t>(index)];
}

void ResultInfo_RemovedBoxList::load_xml(const XmlNode& body) {
    LogManager::log().puts(Log::FINE, "ResultInfo_RemovedBoxList::loadXml()");
    read_root(
        body, "BOX_REMOVED_LIST", [this](const XmlNode& root) { load_children(root); },
        [this] { has_error_ = false; });
}

void ResultInfo_RemovedBoxList::load_children(const XmlNode& node) {
    // An entry's elements fill the entry made last; before the first one
    // there is nothing to fill.
    auto last_entry = [this](const char* name) -> BoxRemoveResult* {
        if (list_.empty()) {
            LogManager::log().puts(
                Log::WARN, "ResultInfo_RemovedBoxList::load_children() No entry for [%s]", name);
            return nullptr;
        }
        return &list_.back();
    };
    walk_children(node, [&](const XmlNode& child) {
        const char* name = child.local_name();
        if (std::strcmp(name, "RemoveInfo") == 0) {
            list_.emplace_back();
            return true;  // the entry's children fill it
        }
        if (std::strcmp(name, "BoxBaseInfo") == 0) {
            if (BoxRemoveResult* entry = last_entry(name)) entry->box_path.set_box_base_info(child);
        } else if (std::strcmp(name, "RemoveResult") == 0) {
            if (BoxRemoveResult* entry = last_entry(name)) {
                entry->result_code = XmlParseUtil::get_str_value_from_simple_type(child);
                if (XmlParseUtil::to_int(entry->result_code.c_str()) != 0) has_error_ = true;
            }
        } else {
            LogManager::log().puts(Log::FINE, "Unknown node [%s]", name);
        }
        return false;
    });
}

}  // namespace tarnwick
