/*
 * Turns boxes, the polling box and documents into the elements of an answer. The box writers open
 * their own wrapper and leave kind and number to write_box_base, so these look the same in details
 * and in lists. Elements are appended as the calls run, so reordering calls reorders the answer.
 */
#include "xml_records.h"

#include "soap_response.h"

namespace mfpemu {

void write_box_base(pugi::xml_node parent, const std::string& kind, const std::string& number) {
    pugi::xml_node n = parent.append_child("BoxBaseInfo");
    // pugixml copies the text, so the strings need not outlive the call.
    n.append_attribute("BoxKind") = kind.c_str();
    n.append_attribute("BoxNumber") = number.c_str();
}

void write_box_info(pugi::xml_node parent, const Box& box) {
    pugi::xml_node info = parent.append_child("BOX_INFO");
    write_box_base(info, to_wire(box.kind), box.number);
    pugi::xml_node d = info.append_child("BoxDetails");
    add_text(d, "BoxName", box.name);
    add_text(d, "BoxNameKana", box.name_kana);
    add_text(d, "BoxPassword", box.password);
    add_text(d, "BoxOwnerID", box.owner_id);
    add_text(d, "SecurityOption", to_wire(box.security));
    add_uint(d, "DiskQuota", box.disk_quota);
    // AutoDelete carries the preservation period as a number here, unlike the polling box's
    // SendAutoDelete, which is "true" or "false".
    add_uint(d, "AutoDelete", box.preservation_period);
    add_uint(d, "BoxUsage", box.usage);
}

void write_polling_info(pugi::xml_node parent, const PollingBox& box) {
    pugi::xml_node info = parent.append_child("BOX_INFO");
    write_box_base(info, to_wire(BoxKind::FaxPolling), box.number);
    add_text(info.append_child("FaxSendBoxDetails"), "SendAutoDelete",
             box.auto_delete ? "true" : "false");
}

// A shorter form than write_box_info: the kana name, the password and the three numbers are left
// out.
void write_box_list_entry(pugi::xml_node parent, const Box& box) {
    pugi::xml_node e = parent.append_child("BoxListInfo");
    write_box_base(e, to_wire(box.kind), box.number);
    pugi::xml_node d = e.append_child("BoxDetails");
    add_text(d, "BoxName", box.name);
    add_text(d, "BoxOwnerID", box.owner_id);
    add_text(d, "SecurityOption", to_wire(box.security));
}

void write_polling_list_entry(pugi::xml_node parent, const PollingBox& box) {
    write_box_base(parent.append_child("BoxListInfo"), to_wire(BoxKind::FaxPolling), box.number);
}

void write_document(pugi::xml_node parent, BoxKind kind, const Document& doc) {
    // Whatever is not a user box, the polling box included, takes the fax form.
    bool user = kind == BoxKind::User;
    pugi::xml_node e = parent.append_child(user ? "UserDocInfo" : "FaxDocInfo");
    add_text(e, "DocumentName", doc.name);
    add_uint(e, "PageCount", doc.page_count);
    add_text(e, "Resolution", doc.resolution);
    add_uint(e, "DataSize", doc.data_size);
    add_text(e, "SaveDate", doc.save_date);
    if (user) {
        // DocumentSize holds the page size as text; the amount of data is in DataSize above.
        add_text(e, "DocumentSize", doc.page_size);
        add_text(e, "Color", doc.color);
    } else {
        add_text(e, "FaxNumber", doc.fax_number);
        add_text(e, "FaxName", doc.fax_name);
        add_text(e, "IFaxInfo", doc.ifax_info);
    }
}

}  // namespace mfpemu
