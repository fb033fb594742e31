/*
 * Collects the outcome of box removals from a BOX_REMOVED_LIST answer, with one entry for each
 * RemoveInfo element. load_children depends on document order: RemoveInfo opens a new entry, and
 * the BoxBaseInfo and RemoveResult elements met after it fill the latest one. A result code that
 * reads as a number other than zero also raises has_error_ for the whole list.
 */
#include <cstring>
#include <string>

#include "result/child_walk.h"
#include "result/list_access.h"
#include "tarnwick/log.h"
#include "tarnwick/result.h"
#include "tarnwick/xml_parse_util.h"

namespace tarnwick {

ResultInfo_RemovedBoxList::ResultInfo_RemovedBoxList(const RequestInfo& request, RESULT_CODE code)
    : ResultInfo(request, code) {}

ResultInfo_RemovedBoxList::~ResultInfo_RemovedBoxList() = default;

const BoxRemoveResult& ResultInfo_RemovedBoxList::get_error_box_at(int index) const {
    return at_or_empty(list_, index, "ResultInfo_RemovedBoxList::get_error_box_at");
}

void ResultInfo_RemovedBoxList::load_xml(const XmlNode& body) {
    LogManager::log().puts(Log::FINE, "ResultInfo_RemovedBoxList::loadXml()");
    // load_children only raises has_error_; the second callback is what lowers it again.
    read_root(
        body, "BOX_REMOVED_LIST", [this](const XmlNode& root) { load_children(root); },
        [this] { has_error_ = false; });
}

void ResultInfo_RemovedBoxList::load_children(const XmlNode& node) {
    static constexpr const char* kWhere = "ResultInfo_RemovedBoxList::load_children()";
    walk_children(node, [&](const XmlNode& child) {
        const char* name = child.local_name();
        if (std::strcmp(name, "RemoveInfo") == 0) {
            list_.emplace_back();
            return true;  // the entry's children fill it
        }
        if (std::strcmp(name, "BoxBaseInfo") == 0) {
            // Without an entry to fill, the element is passed over.
            if (BoxRemoveResult* entry = last_entry(list_, kWhere, name)) {
                entry->box_path.set_box_base_info(child);
            }
        } else if (std::strcmp(name, "RemoveResult") == 0) {
            if (BoxRemoveResult* entry = last_entry(list_, kWhere, name)) {
                entry->result_code = XmlParseUtil::get_str_value_from_simple_type(child);
                // The code is kept as text but judged as a number: "0000" leaves the flag alone,
                // "12" raises it. One failed box is enough, as a later success does not lower the
                // flag.
                if (XmlParseUtil::to_int(entry->result_code.c_str()) != 0) has_error_ = true;
            }
        } else {
            LogManager::log().puts(Log::FINE, "Unknown node [%s]", name);
        }
        return false;
    });
}

}  // namespace tarnwick
