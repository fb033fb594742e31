/*
 * Fills a document record directly from its XML element: the common fields are bound to a
 * FieldReader, the record's exact class adds its own, and one read fills them all.
 */
#include "record/doc_fields.h"

#include <string>
#include <typeinfo>

#include "record/field_reader.h"
#include "record/wire_text.h"

namespace tarnwick {

bool DocFields::read(BaseDocInfo& record, const XmlNode& node) {
    // typeid compares the exact class, so a class derived from UserDocInfo matches no branch.
    const std::type_info& type = typeid(record);
    FieldReader reader;
    reader.text("DocumentName", record.name_)
        .number("PageCount", record.total_page_)
        .text("Resolution", record.resolution_)
        .number("DataSize", record.data_size_)
        .text("SaveDate", record.timestamp_);
    if (type == typeid(BaseDocInfo)) {
        reader.read(node);
    } else if (type == typeid(UserDocInfo)) {
        auto& user = static_cast<UserDocInfo&>(record);
        std::string color;
        reader.text("Color", color).text("DocumentSize", user.page_size_).read(node);
        user.color_mode_ = color_mode_from_text(color);
    } else if (type == typeid(FaxDocInfo)) {
        auto& fax = static_cast<FaxDocInfo&>(record);
        reader.text("FaxNumber", fax.fax_number_)
            .text("FaxName", fax.fax_name_)
            .text("IFaxInfo", fax.ifax_info_)
            .read(node);
    } else {
        // So far fields were only bound, not read, so the record is unchanged.
        return false;
    }
    return true;
}

}  // namespace tarnwick
