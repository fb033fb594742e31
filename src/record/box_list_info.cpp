/*
 * Holds the short form of a box as it stands in a list: name, owner and security mode. It can be
 * filled straight from an XML element or from a map of tags, and both routes convert the security
 * option from text at the end.
 */
#include "record/field_reader.h"
#include "record/format_text.h"
#include "record/record_fields.h"
#include "record/text_field.h"
#include "record/wire_text.h"
#include "tarnwick/record.h"

namespace tarnwick {

BoxListInfo::BoxListInfo() = default;

BoxListInfo::BoxListInfo(const BoxListInfo& other) = default;

BoxListInfo& BoxListInfo::operator=(const BoxListInfo& other) = default;

BoxListInfo::~BoxListInfo() = default;

void BoxListInfo::set_name(const char* name) { assign_text(name_, name); }

void BoxListInfo::set_owner_id(const char* owner_id) { assign_text(owner_id_, owner_id); }

const char* BoxListInfo::get_security_mode_str() const {
    return SoapConst::get_security_mode_str(security_mode_);
}

void BoxListInfo::set_attributes(const XmlNode& node) {
    // Straight from the element, with the lines and defaults of
    // reflect_attributes.
    std::string security;
    // The order matters: bind names the targets, read fills them, and finish turns the text in
    // security into the mode. A null node makes read throw ComError, so finish is not reached.
    FieldReader reader;
    RecordFields::bind(*this, reader, security);
    reader.read(node);
    RecordFields::finish(*this, security);
}

// Fills the same fields by way of a map. A tag added here is needed on the direct route too, or
// the two would read a record differently.
void BoxListInfo::reflect_attributes(const StringMap& map) {
    XmlParseUtil::find_tag(map, "BoxName", name_);
    XmlParseUtil::find_tag(map, "BoxOwnerID", owner_id_);
    std::string security;
    XmlParseUtil::find_tag(map, "SecurityOption", security);
    security_mode_ = security_mode_from_text(security);
}

std::string BoxListInfo::toString() const {
    return format_text("<BoxListInfo> (Type[%s] No[%s] Name[%s] OwnerID[%s] Security[%s])",
                       get_type_str(), get_no(), get_name(), get_owner_id(),
                       get_security_mode_str());
}

}  // namespace tarnwick
