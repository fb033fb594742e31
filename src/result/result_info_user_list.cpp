/*
 * Reads a USER_INFO_LIST answer into a list of user records. load_xml passes the root to
 * load_children, which appends one UserInfo per entry element and takes the announced number from
 * UserCount. Callers fetch the records by index through get_info_at.
 */
#include <cstring>

#include "platform/xml_node_access.h"
#include "result/list_access.h"
#include "tarnwick/log.h"
#include "tarnwick/result.h"
#include "tarnwick/xml_parse_util.h"

namespace tarnwick {

ResultInfo_UserList::ResultInfo_UserList(const RequestInfo& request, RESULT_CODE code)
    : ResultInfo(request, code) {}

ResultInfo_UserList::~ResultInfo_UserList() = default;

const UserInfo& ResultInfo_UserList::get_info_at(int index) const {
    return at_or_empty(list_, index, "ResultInfo_UserList::get_info_at");
}

void ResultInfo_UserList::load_xml(const XmlNode& body) {
    read_root(body, "USER_INFO_LIST", [this](const XmlNode& root) { load_children(root); });
}

void ResultInfo_UserList::load_children(const XmlNode& node) {
    XmlNodeAccess::each_child(node, [this](const char* name, const XmlNode& child) {
        // The entries first: all but one of the children are entries.
        if (std::strcmp(name, "UserInfo") == 0) {
            // The record is created inside the list and filled there, which spares a copy or move
            // of its strings.
            list_.emplace_back().set_attributes(child);
        } else if (std::strcmp(name, "UserCount") == 0) {
            set_user_count(XmlParseUtil::get_uint_value_from_simple_type(child));
            // UserCount only makes room; the number of entries still follows from the UserInfo
            // elements.
            reserve_announced(list_, get_user_count());
        } else {
            LogManager::log().puts(Log::FINE, "Unknown node [%s]", name);
        }
    });
}

}  // namespace tarnwick
