/*
 * Adds the fax number, fax name and internet fax text to the common document fields; reading and
 * printing both run the BaseDocInfo version first and then handle the added fields.
 */
#include "record/format_text.h"
#include "record/text_field.h"
#include "tarnwick/record.h"

namespace tarnwick {

FaxDocInfo::FaxDocInfo() = default;

FaxDocInfo::FaxDocInfo(const FaxDocInfo& other) = default;

FaxDocInfo& FaxDocInfo::operator=(const FaxDocInfo& other) = default;

FaxDocInfo::~FaxDocInfo() = default;

void FaxDocInfo::set_fax_number(const char* number) { assign_text(fax_number_, number); }

void FaxDocInfo::set_fax_name(const char* name) { assign_text(fax_name_, name); }

void FaxDocInfo::set_ifax_info(const char* info) { assign_text(ifax_info_, info); }

void FaxDocInfo::reflect_attributes(const StringMap& map) {
    BaseDocInfo::reflect_attributes(map);
    XmlParseUtil::find_tag(map, "FaxNumber", fax_number_);
    XmlParseUtil::find_tag(map, "FaxName", fax_name_);
    XmlParseUtil::find_tag(map, "IFaxInfo", ifax_info_);
}

std::string FaxDocInfo::toString() const {
    // The temporary string from the base call lives until format_text returns, so its c_str()
    // stays valid for the whole call.
    return format_text("<FaxDocInfo> %s Fax(No[%s] Name[%s]) iFax[%s]",
                       BaseDocInfo::toString().c_str(), get_fax_number(), get_fax_name(),
                       get_ifax_info());
}

}  // namespace tarnwick
