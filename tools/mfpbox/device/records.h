#pragma once

// The device's records as JSON objects (keys in snake_case, values as the
// device sent them) and as table rows for people.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/exit_code.h"
#include "tarnwick/result.h"
#include "term/table.h"

namespace mfpbox {

// The result as the class its request promises; a device answer that the
// library read into something else is unreadable (CommandError, 76).
template <typename T>
T& result_as(tarnwick::ResultInfo& result, const std::string& what) {
    auto* typed = dynamic_cast<T*>(&result);
    if (typed == nullptr) {
        throw CommandError(EXIT_PROTOCOL, what + ": the device's answer could not be read");
    }
    return *typed;
}

nlohmann::ordered_json user_json(const tarnwick::UserInfo& user);
nlohmann::ordered_json box_entry_json(const tarnwick::BoxListInfo& box);
// A box's attributes; its password is never shown, only whether it has one.
nlohmann::ordered_json box_json(const tarnwick::BaseBoxInfo& box);
nlohmann::ordered_json doc_json(const tarnwick::BaseDocInfo& doc);

// The answers of the listings and of a document's attributes, as --json
// prints them (and mfpbox serve's API answers them).
nlohmann::ordered_json box_list_json(const tarnwick::ResultInfo_BoxList& list);
nlohmann::ordered_json doc_list_json(const tarnwick::ResultInfo_DocList& list);
nlohmann::ordered_json doc_info_json(const tarnwick::ResultInfo_DocInfo& info);

// The tables for people, from the JSON documents of the listing commands.
void print_users(const nlohmann::ordered_json& users, std::ostream& out);
void print_boxes(const nlohmann::ordered_json& boxes, std::ostream& out);
void print_docs(const nlohmann::ordered_json& docs, std::ostream& out);
// "name: value" lines of one box's or one document's attributes.
void print_fields(const nlohmann::ordered_json& record, std::ostream& out);

// "color", "grayscale", "monochrome", "mixed" or "unknown".
const char* color_text(tarnwick::COLOR_MODE mode);

}  // namespace mfpbox
