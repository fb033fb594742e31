#include <algorithm>
#include <cstddef>
#include <cstring>

#include "result/list_access.h"
#include "tarnwick/log.h"
#include "tarnwick/result.h"
#include "tarnwick/xml_parse_util.h"

namespace tarnwick {

namespace {

// Records reserved at most on the device's word alone.
constexpr std::size_t kReserveLimit = 100000;

}  // namespace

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
    // Walked by sibling links: indexing a child is linear in the DOM.
    for (XmlNode child = node.first_child(); child; child = child.next_sibling()) {
        const char* name = child.local_name();
        if (std::strcmp(name, "UserCount") == 0) {
            set_user_count(XmlParseUtil::get_uint_value_from_simple_type(child));
            // Room for the records announced, so that the list is not moved
            // while it grows; bounded, as the count is the device's word.
            list_.reserve(std::min<std::size_t>(get_user_count(), kReserveLimit));
        } else if (std::strcmp(name, "UserInfo") == 0) {
            list_.emplace_back().set_attributes(child);
        } else {
            LogManager::log().puts(Log::FINE, "Unknown node [%s]", name);
        }
    }
}

}  // namespace tarnwick
