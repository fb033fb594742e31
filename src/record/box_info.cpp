/*
 * Holds the settings of one box, filled from a map of tag names to texts and printed for
 * diagnostics. BaseBoxInfo::set_attributes parses an element into that map and passes it to
 * reflect_attributes, which leaves the box path as it was.
 */
#include "record/format_text.h"
#include "record/text_field.h"
#include "record/wire_text.h"
#include "tarnwick/record.h"

namespace tarnwick {

BoxInfo::BoxInfo() = default;

BoxInfo::BoxInfo(const BoxPath& path) : BaseBoxInfo(path) {}

BoxInfo::BoxInfo(const BoxInfo& other) = default;

BoxInfo& BoxInfo::operator=(const BoxInfo& other) = default;

BoxInfo::~BoxInfo() = default;

void BoxInfo::set_name(const char* name) { assign_text(name_, name); }

void BoxInfo::set_kana_name(const char* kana_name) { assign_text(kana_name_, kana_name); }

void BoxInfo::set_pass(const char* pass) { assign_text(pass_, pass); }

void BoxInfo::set_owner_id(const char* owner_id) { assign_text(owner_id_, owner_id); }

const char* BoxInfo::get_security_mode_str() const {
    return SoapConst::get_security_mode_str(security_mode_);
}

void BoxInfo::reflect_attributes(const StringMap& map) {
    XmlParseUtil::find_tag(map, "BoxName", name_);
    XmlParseUtil::find_tag(map, "BoxNameKana", kana_name_);
    XmlParseUtil::find_tag(map, "BoxOwnerID", owner_id_);
    XmlParseUtil::find_tag(map, "BoxPassword", pass_);
    // Starts empty on each call, so no text from an earlier record reaches the conversion to the
    // enum.
    std::string security;
    XmlParseUtil::find_tag(map, "SecurityOption", security);
    security_mode_ = security_mode_from_text(security);
    // These three fields are numbers, unlike the texts above.
    XmlParseUtil::find_tag(map, "DiskQuota", disk_quota_);
    XmlParseUtil::find_tag(map, "AutoDelete", preservation_period_);
    XmlParseUtil::find_tag(map, "BoxUsage", amount_of_use_);
}

// A fixed mask is printed whatever pass_ holds, so the text does not even tell whether a password
// is set.
std::string BoxInfo::toString() const {
    // The password is masked: record texts end up in logs and diagnostics.
    return format_text(
        "<BoxInfo> (Type[%s] No[%s] Name[%s] Kana[%s] OwnerID[%s] BoxPass[%s] Delete[%u] "
        "Security[%s] Disk([Quota[%u] Amount[%u])",
        get_type_str(), get_no(), get_name(), get_kana_name(), get_owner_id(), "****",
        preservation_period_, get_security_mode_str(), disk_quota_, amount_of_use_);
}

}  // namespace tarnwick
