/*
 * Ties each record's member fields to the tags they are read from, then turns the texts that stand
 * for a mode into enumeration values. A bind hands the reader pointers to the fields, the reader
 * fills them, and finish converts what landed in the caller's temporary string. That string must
 * therefore outlive the reading, and finish must come after it. The order of the tags is the order
 * in which missing ones are logged.
 */
#include "record/record_fields.h"

#include <string>
#include <typeinfo>

#include "record/wire_text.h"

namespace tarnwick {

void RecordFields::bind(UserInfo& record, FieldReader& reader) {
    reader.text("UserID", record.user_id_)
        .text("UserLoginName", record.user_login_name_)
        .text("UserName", record.user_name_)
        .text("UserNameKana", record.user_name_kana_);
}

void RecordFields::bind_base(BaseDocInfo& record, FieldReader& reader) {
    reader.text("DocumentName", record.name_)
        .number("PageCount", record.total_page_)
        .text("Resolution", record.resolution_)
        .number("DataSize", record.data_size_)
        .text("SaveDate", record.timestamp_);
}

void RecordFields::bind(UserDocInfo& record, FieldReader& reader, std::string& color) {
    RecordFields::bind_base(record, reader);
    reader.text("Color", color).text("DocumentSize", record.page_size_);
}

void RecordFields::finish(UserDocInfo& record, const std::string& color) {
    record.color_mode_ = color_mode_from_text(color);
}

void RecordFields::bind(FaxDocInfo& record, FieldReader& reader, std::string&) {
    RecordFields::bind_base(record, reader);
    reader.text("FaxNumber", record.fax_number_)
        .text("FaxName", record.fax_name_)
        .text("IFaxInfo", record.ifax_info_);
}

// Compares the exact dynamic type, so a class derived from UserDocInfo matches no branch and gets
// false, although a cast to UserDocInfo would succeed.
bool RecordFields::bind(BaseDocInfo& record, FieldReader& reader, std::string& color) {
    const std::type_info& type = typeid(record);
    if (type == typeid(UserDocInfo)) {
        bind(static_cast<UserDocInfo&>(record), reader, color);
    } else if (type == typeid(FaxDocInfo)) {
        bind(static_cast<FaxDocInfo&>(record), reader, color);
    } else if (type == typeid(BaseDocInfo)) {
        bind_base(record, reader);
    } else {
        return false;
    }
    return true;
}

void RecordFields::finish(BaseDocInfo& record, const std::string& color) {
    // Of the document records only UserDocInfo binds color; for the others the string stays unused
    // and there is nothing to convert.
    if (typeid(record) == typeid(UserDocInfo)) finish(static_cast<UserDocInfo&>(record), color);
}

void RecordFields::bind(BoxListInfo& record, FieldReader& reader, std::string& security) {
    reader.text("BoxName", record.name_)
        .text("BoxOwnerID", record.owner_id_)
        .text("SecurityOption", security);
}

void RecordFields::finish(BoxListInfo& record, const std::string& security) {
    record.security_mode_ = security_mode_from_text(security);
}

bool RecordFields::read(BaseDocInfo& record, const XmlNode& node) {
    FieldReader reader;
    std::string color;
    // Leaves before the node is touched, so the record is unchanged when the result is false.
    if (!bind(record, reader, color)) return false;
    reader.read(node);
    finish(record, color);
    return true;
}

}  // namespace tarnwick
