/*
 * Builds JSON records from the library's user, box and document objects, and prints such records
 * as tables or as lists of fields. The list builders wrap the builders for one entry, and the
 * table printers look values up by the same key names, so a key renamed in only one half leaves a
 * blank column or makes at() throw. The JSON type keeps insertion order, which is the order
 * print_fields() shows.
 */
#include "device/records.h"

#include "device/box_address.h"
#include "term/terminal_text.h"

namespace mfpbox {

using json = nlohmann::ordered_json;

// There is no default case, so a compiler can warn when the enum gains a value; a number outside
// the enum still ends as "unknown".
const char* color_text(tarnwick::COLOR_MODE mode) {
    switch (mode) {
        case tarnwick::COLOR_MODE_COLOR:
            return "color";
        case tarnwick::COLOR_MODE_GRAYSCALE:
            return "grayscale";
        case tarnwick::COLOR_MODE_MONOCHROME:
            return "monochrome";
        case tarnwick::COLOR_MODE_MIXED:
            return "mixed";
        case tarnwick::COLOR_MODE_UNKNOWN:
            break;
    }
    return "unknown";
}

// Each inner pair starts with a string, which makes nlohmann build an object here rather than an
// array of arrays.
json user_json(const tarnwick::UserInfo& user) {
    return {{"user_id", user.get_user_id()},
            {"user_login_name", user.get_user_login_name()},
            {"user_name", user.get_user_name()},
            {"user_name_kana", user.get_user_name_kana()}};
}

json box_entry_json(const tarnwick::BoxListInfo& box) {
    json j = {{"box", box_text(box.get_type(), box.get_no())},
              {"box_kind", box.get_type_str()},
              {"box_number", box.get_no()}};
    // A fax polling box gets no name, owner or security keys at all, and print_boxes() leaves
    // those cells blank.
    if (box.get_type() != tarnwick::BOX_TYPE_FAX_POLLING) {
        j["box_name"] = box.get_name();
        j["box_owner_id"] = box.get_owner_id();
        j["security_option"] = box.get_security_mode_str();
    }
    return j;
}

// The object's dynamic type picks the extra keys; a box that is neither type keeps just the three
// common ones.
json box_json(const tarnwick::BaseBoxInfo& base) {
    json j = {{"box", box_text(base.get_type(), base.get_no())},
              {"box_kind", base.get_type_str()},
              {"box_number", base.get_no()}};
    if (const auto* fax = dynamic_cast<const tarnwick::FaxSendBoxInfo*>(&base)) {
        j["send_auto_delete"] = fax->is_auto_delete();
    } else if (const auto* box = dynamic_cast<const tarnwick::BoxInfo*>(&base)) {
        j["box_name"] = box->get_name();
        j["box_name_kana"] = box->get_kana_name();
        j["box_owner_id"] = box->get_owner_id();
        j["security_option"] = box->get_security_mode_str();
        // Records only whether a password is set, never its text. The pointer is read directly, so
        // it must not be null.
        j["has_password"] = *box->get_pass() != '\0';
        j["disk_quota"] = box->get_disk_quota();
        j["auto_delete"] = box->get_preservation_period();
        j["box_usage"] = box->get_amount_of_use();
    }
    return j;
}

// As in box_json(), the dynamic type decides what is added: size and color for a user document,
// fax number and names for a fax one. print_docs() has a set of columns for each.
json doc_json(const tarnwick::BaseDocInfo& doc) {
    json j = {{"document_name", doc.get_name()},
              {"page_count", doc.get_total_page()},
              {"resolution", doc.get_resolution()},
              {"data_size", doc.get_data_size()},
              {"save_date", doc.get_timestamp()}};
    if (const auto* user = dynamic_cast<const tarnwick::UserDocInfo*>(&doc)) {
        j["document_size"] = user->get_page_size();
        j["color"] = color_text(user->get_color_mode());
    } else if (const auto* fax = dynamic_cast<const tarnwick::FaxDocInfo*>(&doc)) {
        j["fax_number"] = fax->get_fax_number();
        j["fax_name"] = fax->get_fax_name();
        j["ifax_info"] = fax->get_ifax_info();
    }
    return j;
}

json box_list_json(const tarnwick::ResultInfo_BoxList& list) {
    json out;
    out["user_box_count"] = list.get_user_box_count();
    out["fax_recv_box_count"] = list.get_fax_recv_box_count();
    out["fax_send_box_count"] = list.get_fax_send_box_count();
    // Starts as an array so that a list without boxes gives [] and not null, and print_table()
    // still gets an array to walk.
    json boxes = json::array();
    for (const auto& box : list.get_list()) boxes.push_back(box_entry_json(box));
    out["boxes"] = std::move(boxes);
    return out;
}

json doc_list_json(const tarnwick::ResultInfo_DocList& list) {
    json out;
    out["box"] = box_text(list.get_box_type(), list.get_box_no());
    out["box_kind"] = tarnwick::SoapConst::get_box_type_str(list.get_box_type());
    out["box_number"] = list.get_box_no();
    // Taken from the list's own counter, not from the number of entries added below.
    out["document_count"] = list.get_doc_count();
    json docs = json::array();
    // Passed on as a reference to the base class, so doc_json() can still see the real type; an
    // entry must not be null.
    for (const auto& doc : list.get_list()) docs.push_back(doc_json(*doc));
    out["documents"] = std::move(docs);
    return out;
}

json doc_info_json(const tarnwick::ResultInfo_DocInfo& info) {
    // The box is added last and so is printed after the document's own fields.
    json out = doc_json(info.get_doc_info());
    out["box"] = box_text(info.get_box_type(), info.get_box_no());
    return out;
}

namespace {

// A missing key gives an empty cell. Strings come out without quotes, other values as JSON text:
// 12 as "12", true as "true".
std::string text_of(const json& record, const char* key) {
    if (!record.contains(key)) return "";
    const json& value = record.at(key);
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// header and keys run in parallel: the key at position i fills the column at position i, so both
// need the same length and order.
void print_table(const json& records, const std::vector<std::string>& header,
                 const std::vector<const char*>& keys, std::ostream& out) {
    Table table(header);
    for (const json& record : records) {
        std::vector<std::string> row;
        for (const char* key : keys) row.push_back(text_of(record, key));
        table.add(std::move(row));
    }
    table.print(out);
}

}  // namespace

void print_users(const json& users, std::ostream& out) {
    // Expects an object with the array under "users"; user_json() makes the entries, not that
    // wrapper.
    print_table(users.at("users"), {"ID", "LOGIN", "NAME", "KANA"},
                {"user_id", "user_login_name", "user_name", "user_name_kana"}, out);
}

void print_boxes(const json& boxes, std::ostream& out) {
    print_table(boxes.at("boxes"), {"BOX", "NAME", "OWNER", "SECURITY"},
                {"box", "box_name", "box_owner_id", "security_option"}, out);
}

void print_docs(const json& docs, std::ostream& out) {
    // Anything but "user_box" gets the fax columns, a record without box_kind included, since
    // value() then falls back to "".
    const bool fax = docs.value("box_kind", "") != "user_box";
    if (fax) {
        print_table(docs.at("documents"),
                    {"NAME", "PAGES", "BYTES", "RESOLUTION", "SAVED", "FAX NUMBER", "FAX NAME"},
                    {"document_name", "page_count", "data_size", "resolution", "save_date",
                     "fax_number", "fax_name"},
                    out);
    } else {
        print_table(docs.at("documents"),
                    {"NAME", "PAGES", "BYTES", "RESOLUTION", "SAVED", "SIZE", "COLOR"},
                    {"document_name", "page_count", "data_size", "resolution", "save_date",
                     "document_size", "color"},
                    out);
    }
}

void print_fields(const json& record, std::ostream& out) {
    // A first pass finds the longest key, so that the values line up in the second.
    std::size_t width = 0;
    for (const auto& item : record.items()) width = std::max(width, item.key().size());
    for (const auto& item : record.items()) {
        const json& value = item.value();
        const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
        // Pads to the longest key plus two spaces: with "document_name" (13) as the longest, "box"
        // is followed by 13 - 3 + 2 = 12. Only the value goes through printable().
        out << item.key() << ':' << std::string(width - item.key().size() + 2, ' ')
            << printable(text) << '\n';
    }
}

}  // namespace mfpbox
