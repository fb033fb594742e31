/*
 * Holds the auto-delete setting of a fax transmission box, read from a map of tags, and reports a
 * fixed box type whatever its path holds.
 */
#include "record/format_text.h"
#include "tarnwick/record.h"

namespace tarnwick {

FaxSendBoxInfo::FaxSendBoxInfo() = default;

FaxSendBoxInfo::FaxSendBoxInfo(const BoxPath& path) : BaseBoxInfo(path) {}

FaxSendBoxInfo::FaxSendBoxInfo(const FaxSendBoxInfo& other) = default;

FaxSendBoxInfo& FaxSendBoxInfo::operator=(const FaxSendBoxInfo& other) = default;

FaxSendBoxInfo::~FaxSendBoxInfo() = default;

void FaxSendBoxInfo::reflect_attributes(const StringMap& map) {
    std::string text;
    XmlParseUtil::find_tag(map, "SendAutoDelete", text);
    // Only the exact text "true" switches it on; "TRUE", "1" or an empty text gives false.
    auto_delete_ = text == "true";
}

std::string FaxSendBoxInfo::toString() const {
    // The stored kind, not get_type(): the text shows what the path holds.
    return format_text("<FaxSendBoxInfo> (Type[%s] AutoDelete[%s])", get_box_path().get_type_str(),
                       auto_delete_ ? "true" : "false");
}

BOX_TYPE FaxSendBoxInfo::get_type() const { return BOX_TYPE_FAX_POLLING; }

}  // namespace tarnwick
