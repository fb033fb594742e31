#include "record/field_reader.h"

#include <cstring>

#include <pugixml.hpp>

#include "platform/com_error.h"
#include "platform/xml_node_access.h"
#include "tarnwick/log.h"
#include "tarnwick/xml_parse_util.h"

namespace tarnwick {

namespace {

// Whether the NUL-terminated name is exactly the tag, the tag's NUL
// included. strncmp stops at the name's end, and compares a word at a time
// where a byte loop mispredicts its exit once per field.
bool is_exactly(const char* name, const char* tag, std::size_t tag_length) {
    return std::strncmp(name, tag, tag_length + 1) == 0;
}

}  // namespace

void FieldReader::read(const XmlNode& node) {
    if (node.is_null()) throw ComError(ComError::kInvalidPointer);
    const pugi::xml_node record = XmlNodeAccess::unwrap(node);
    // Text ahead of the first field is a child like any other, and skipped.
    if (XmlNodeAccess::has_embedded_text(record)) put(Log::FINE, "Skip Tag [%s]", "");
    std::string nested;  // the text of a child that holds an element
    std::size_t& expected = expected_;
    for (pugi::xml_node child = record.first_child(); child; child = child.next_sibling()) {
        const char* name = XmlNodeAccess::element_name(child);
        bool is_nested = false;
        const char* value = XmlNodeAccess::single_text(child, name[0] != '\0', is_nested);
        if (value == nullptr) {
            put(Log::FINE, "Skip Tag [%s]", XmlNodeAccess::local_name(name));
            continue;
        }
        Field* found = nullptr;
        if (expected < count_ &&
            is_exactly(name, fields_[expected].tag, fields_[expected].length)) {
            found = &fields_[expected];
        } else {
            const char* local = XmlNodeAccess::local_name(name);
            for (std::size_t i = 0; i < count_ && found == nullptr; ++i) {
                if (is_exactly(local, fields_[i].tag, fields_[i].length)) found = &fields_[i];
            }
        }
        if (found != nullptr) {
            Field& field = *found;
            expected = static_cast<std::size_t>(found - fields_) + 1;
            if (is_nested) {
                nested = XmlNodeAccess::wrap(child).text();
                value = nested.c_str();
            }
            if (field.text != nullptr) {
                // The value never lies in the field's own storage, so the
                // plain append does what assign does, without its overlap
                // checks.
                field.text->clear();
                field.text->append(value, std::strlen(value));
            } else {
                *field.number = XmlParseUtil::to_uint(value);
            }
            field.found = true;
        }
    }
    finish();
}

void FieldReader::take(std::string_view local_name, const XmlText& value) {
    Field* found = nullptr;
    const auto is_field = [&](const Field& field) {
        return field.length == local_name.size() &&
               same_bytes(field.tag, local_name.data(), field.length);
    };
    if (expected_ < count_ && is_field(fields_[expected_])) {
        found = &fields_[expected_];
    } else {
        for (std::size_t i = 0; i < count_ && found == nullptr; ++i) {
            if (is_field(fields_[i])) found = &fields_[i];
        }
    }
    if (found == nullptr) return;
    expected_ = static_cast<std::size_t>(found - fields_) + 1;
    if (found->text != nullptr) {
        value.copy_to(*found->text);
    } else if (!value.escaped && value.size < sizeof number_) {
        // Numbers are short: their text is terminated on the stack.
        std::memcpy(number_, value.data, value.size);
        number_[value.size] = '\0';
        *found->number = XmlParseUtil::to_uint(number_);
    } else {
        std::string text;
        value.copy_to(text);
        *found->number = XmlParseUtil::to_uint(text.c_str());
    }
    found->found = true;
}

void FieldReader::finish() {
    for (std::size_t i = 0; i < count_; ++i) {
        const Field& field = fields_[i];
        if (field.found) continue;
        put(Log::ERR, "Not found tag[%s]", field.tag);
        if (field.text != nullptr) field.text->clear();
    }
}

}  // namespace tarnwick
