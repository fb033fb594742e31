#include "record/format_text.h"
#include "record/record_fields.h"
#include "record/scratch_map.h"
#include "record/text_field.h"
#include "tarnwick/record.h"

namespace tarnwick {

BaseDocInfo::BaseDocInfo() = default;

BaseDocInfo::BaseDocInfo(const BaseDocInfo& other) = default;

BaseDocInfo& BaseDocInfo::operator=(const BaseDocInfo& other) = default;

BaseDocInfo::~BaseDocInfo() = default;

void BaseDocInfo::set_name(const char* name) { assign_text(name_, name); }

void BaseDocInfo::set_resolution(const char* resolution) { assign_text(resolution_, resolution); }

void BaseDocInfo::set_timestamp(const char* timestamp) { assign_text(timestamp_, timestamp); }

void BaseDocInfo::set_attributes(const XmlNode& node) {
    // Read once per entry of document lists that run to thousands: the
    // library's own records straight from the element.
    if (RecordFields::read(*this, node)) return;
    // One kept map per thread: a long list is read without a map per record.
    with_scratch_map([&](StringMap& map) {
        XmlParseUtil::parse_xml(node, map);
        reflect_attributes(map);
    });
}

void BaseDocInfo::reflect_attributes(const StringMap& map) {
    XmlParseUtil::find_tag(map, "DocumentName", name_);
    XmlParseUtil::find_tag(map, "PageCount", total_page_);
    XmlParseUtil::find_tag(map, "Resolution", resolution_);
    XmlParseUtil::find_tag(map, "DataSize", data_size_);
    XmlParseUtil::find_tag(map, "SaveDate", timestamp_);
}

std::string BaseDocInfo::toString() const {
    return format_text(
        "<BaseDocInfo> (Name[%s] PageCount[%u] DataSize[%u] Resolution[%s] Tiemstamp[%s]",
        get_name(), total_page_, data_size_, get_resolution(), get_timestamp());
}

}  // namespace tarnwick
