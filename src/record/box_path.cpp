/*
 * Identifies a box by kind and number, and takes both from the attributes of a BoxBaseInfo
 * element. set_box_base_info checks the tag and fetches the attributes; apply_box_base_attributes
 * decides whether they change the path, and works on plain strings so that it does not depend on
 * an XML tree.
 */
#include <cstring>

#include "platform/xml_node_access.h"
#include "record/box_base_attributes.h"
#include "record/format_text.h"
#include "record/text_field.h"
#include "tarnwick/log.h"
#include "tarnwick/record.h"

namespace tarnwick {

namespace {

// The kinds a box path may take from a response; "all" and "unknown" are
// request-side texts and leave the path alone.
bool box_kind_from_text(const char* text, BOX_TYPE& type) {
    // The match is exact and case-sensitive; type is untouched when false is returned.
    if (std::strcmp(text, "user_box") == 0) {
        type = BOX_TYPE_USER;
    } else if (std::strcmp(text, "fax_box") == 0) {
        type = BOX_TYPE_FAX;
    } else if (std::strcmp(text, "fax_polling_box") == 0) {
        type = BOX_TYPE_FAX_POLLING;
    } else {
        return false;
    }
    return true;
}

}  // namespace

void apply_box_base_attributes(BoxPath& path, const char* kind, const char* number,
                               ReaderLines& lines) {
    if (kind == nullptr) {
        lines.put(Log::ERR, "Not found tag[%s]", "BoxKind");
        return;
    }
    BOX_TYPE type = BOX_TYPE_UNKNOWN;
    // A kind that is not accepted ends here without a log line, and the number is then not looked
    // at.
    if (!box_kind_from_text(kind, type)) return;
    if (number == nullptr) {
        lines.put(Log::ERR, "Not found tag[%s]", "BoxNumber");
        return;
    }
    // Reached only with both values at hand. With kind "fax_box" and no number, the path keeps its
    // old type as well as its old number.
    path.set_type(type);
    path.set_no(number);
}

BoxPath::BoxPath() = default;

BoxPath::BoxPath(BOX_TYPE type, const char* no) : type_(type) { assign_text(no_, no); }

BoxPath::BoxPath(const BoxPath& other) = default;

BoxPath& BoxPath::operator=(const BoxPath& other) = default;

BoxPath::~BoxPath() = default;

void BoxPath::set_no(const char* no) { assign_text(no_, no); }

const char* BoxPath::get_type_str() const { return SoapConst::get_box_type_str(type_); }

void BoxPath::set_box_base_info(const XmlNode& node) {
    const char* name = node.local_name();
    // Any other element is logged and leaves the path unchanged.
    if (std::strcmp(name, "BoxBaseInfo") != 0) {
        LogManager::log().puts(Log::ERR, "Tag should be [%s]. INVALID TAG:[%s]", "BoxBaseInfo",
                               name);
        return;
    }
    pugi::xml_node element = XmlNodeAccess::unwrap(node);
    const pugi::xml_attribute kind = element.attribute("BoxKind");
    const pugi::xml_attribute number = element.attribute("BoxNumber");
    ReaderLines lines;
    // pugixml gives an empty string as the value of a missing attribute, so null is passed instead
    // to keep "missing" apart from "present but empty".
    apply_box_base_attributes(*this, kind ? kind.value() : nullptr,
                              number ? number.value() : nullptr, lines);
}

std::string BoxPath::toString() const {
    return format_text("<BoxPath> (Type[%s] BoxNo[%s])", get_type_str(), get_no());
}

bool BoxPath::operator==(const BoxPath& other) const {
    return type_ == other.type_ && no_ == other.no_;
}

bool BoxPath::operator<(const BoxPath& other) const {
    // std::string compares bytes as unsigned char, which is the byte order wanted.
    return type_ < other.type_ && no_ < other.no_;
}

}  // namespace tarnwick
