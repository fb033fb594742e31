/*
 * Reads a list of boxes and the device's three box counts from one answer. load_xml finds the root
 * through read_root, and load_children handles the nodes in document order. Each BoxListInfo opens
 * an entry at the end of list_, and the elements after it fill that last entry, so their order in
 * the answer matters.
 */
#include <cstring>

#include "result/child_walk.h"
#include "result/list_access.h"
#include "tarnwick/log.h"
#include "tarnwick/result.h"
#include "tarnwick/xml_parse_util.h"

namespace tarnwick {

ResultInfo_BoxList::ResultInfo_BoxList(const RequestInfo& request, RESULT_CODE code)
    : ResultInfo(request, code) {}

ResultInfo_BoxList::~ResultInfo_BoxList() = default;

// The sum of the counts the device reported, not the size of list_: counts of 3, 1 and 2 give 6
// however many entries were read. Use it with care as a bound for get_info_at.
unsigned int ResultInfo_BoxList::get_box_count() const {
    return user_box_count_ + fax_recv_box_count_ + fax_send_box_count_;
}

const BoxListInfo& ResultInfo_BoxList::get_info_at(unsigned int index) const {
    return at_or_empty(list_, index, "ResultInfo_BoxList::get_info_at");
}

void ResultInfo_BoxList::load_xml(const XmlNode& body) {
    LogManager::log().puts(Log::FINE, "ResultInfo_BoxList::loadXml()");
    read_root(body, "BOX_INFO_LIST", [this](const XmlNode& root) { load_children(root); });
}

void ResultInfo_BoxList::load_children(const XmlNode& node) {
    static constexpr const char* kWhere = "ResultInfo_BoxList::load_children()";
    walk_children(node, [&](const XmlNode& child) {
        const char* name = child.local_name();
        if (std::strcmp(name, "UserBoxCount") == 0) {
            set_user_box_count(XmlParseUtil::get_uint_value_from_simple_type(child));
        } else if (std::strcmp(name, "FaxRecvBoxCount") == 0) {
            set_fax_recv_box_count(XmlParseUtil::get_uint_value_from_simple_type(child));
        } else if (std::strcmp(name, "FaxSendBoxCount") == 0) {
            set_fax_send_box_count(XmlParseUtil::get_uint_value_from_simple_type(child));
        } else if (std::strcmp(name, "BoxListInfo") == 0) {
            // Appended before its children are visited, so that last_entry finds this entry for
            // them.
            list_.emplace_back();
            return true;  // the entry's children fill it
        } else if (std::strcmp(name, "BoxBaseInfo") == 0) {
            // Null when no BoxListInfo came before; the element is then skipped.
            if (BoxListInfo* entry = last_entry(list_, kWhere, name)) {
                entry->set_box_base_info(child);
            }
        } else if (std::strcmp(name, "BoxDetails") == 0) {
            if (BoxListInfo* entry = last_entry(list_, kWhere, name)) entry->set_attributes(child);
        } else {
            LogManager::log().puts(Log::FINE, "Unknown node [%s]", name);
        }
        // False keeps the walk out of this node's children, which the branches above have already
        // dealt with.
        return false;
    });
}

}  // namespace tarnwick
