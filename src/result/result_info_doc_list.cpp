/*
 * Turns the DOC_INFO_LIST element of an answer into a list of document records that the result
 * owns. load_xml hands the root to load_children, which makes a record for an entry element, fills
 * it from that element and passes it on to add_doc_info. A box description or an announced count
 * met among the entries goes to the box path or the document count instead. Callers then fetch the
 * records by index through get_info_at.
 */
#include <cstring>

#include "platform/xml_node_access.h"
#include "result/list_access.h"
#include "tarnwick/log.h"
#include "tarnwick/result.h"
#include "tarnwick/xml_parse_util.h"

namespace tarnwick {

ResultInfo_DocList::ResultInfo_DocList(const RequestInfo& request, RESULT_CODE code)
    : ResultInfo(request, code) {}

ResultInfo_DocList::~ResultInfo_DocList() = default;

// Takes ownership of the record. A null pointer is dropped, so the list gains only entries that
// point at a record.
void ResultInfo_DocList::add_doc_info(std::unique_ptr<BaseDocInfo> info) {
    if (info) {
        list_.push_back(std::move(info));
    }
}

const BaseDocInfo& ResultInfo_DocList::get_info_at(int index) const {
    return at_or_empty(list_, index, "ResultInfo_DocList::get_info_at");
}

void ResultInfo_DocList::load_xml(const XmlNode& body) {
    LogManager::log().puts(Log::FINE, "ResultInfo_DocList::loadXml()");
    read_root(
        body, "DOC_INFO_LIST", [this](const XmlNode& root) { load_children(root); },
        [this] { clear_doc_list(); });
}

void ResultInfo_DocList::load_children(const XmlNode& node) {
    XmlNodeAccess::each_child(node, [this](const char* name, const XmlNode& child) {
        // The entries first: all but two of the children are entries.
        if (std::strcmp(name, "UserDocInfo") == 0) {
            // Here the record's class follows the element's name.
            auto info = std::make_unique<UserDocInfo>();
            info->set_attributes(child);
            add_doc_info(std::move(info));
        } else if (std::strcmp(name, "FaxDocInfo") == 0) {
            auto info = std::make_unique<FaxDocInfo>();
            info->set_attributes(child);
            add_doc_info(std::move(info));
        } else if (std::strcmp(name, "BoxBaseInfo") == 0) {
            box_path_.set_box_base_info(child);
        } else if (std::strcmp(name, "DocumentCount") == 0) {
            set_doc_num(XmlParseUtil::get_uint_value_from_simple_type(child));
            // The count adds no entries itself; it only serves to make room before the entries are
            // appended one by one.
            reserve_announced(list_, get_doc_count());
        } else {
            LogManager::log().puts(Log::FINE, "Unknown node [%s]", name);
        }
    });
}

}  // namespace tarnwick
