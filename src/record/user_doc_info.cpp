/*
 * Holds the user box document record: its copying, its setter, its filling from a parsed map and
 * its text form. Filling runs the base class first and then looks up this class's own two tags, so
 * lines for missing tags come out in that order.
 */
#include "record/format_text.h"
#include "record/text_field.h"
#include "record/wire_text.h"
#include "tarnwick/record.h"

namespace tarnwick {

UserDocInfo::UserDocInfo() = default;

UserDocInfo::UserDocInfo(const UserDocInfo& other) = default;

UserDocInfo& UserDocInfo::operator=(const UserDocInfo& other) = default;

UserDocInfo::~UserDocInfo() = default;

void UserDocInfo::set_page_size(const char* page_size) { assign_text(page_size_, page_size); }

void UserDocInfo::reflect_attributes(const StringMap& map) {
    BaseDocInfo::reflect_attributes(map);
    std::string color;
    XmlParseUtil::find_tag(map, "Color", color);
    // A missing "Color" leaves the text empty, which maps to COLOR_MODE_UNKNOWN, so no mode
    // survives from an earlier filling.
    color_mode_ = color_mode_from_text(color);
    XmlParseUtil::find_tag(map, "DocumentSize", page_size_);
}

std::string UserDocInfo::toString() const {
    return format_text("<UserDocInfo> %s PageSize[%s] ColorMode[%d]",
                       BaseDocInfo::toString().c_str(), get_page_size(),
                       static_cast<int>(color_mode_));
}

}  // namespace tarnwick
