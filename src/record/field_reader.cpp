#include "record/field_reader.h"

#include <cstring>

#include <pugixml.hpp>

#include "platform/com_error.h"
#include "platform/xml_node_access.h"
#include "tarnwick/log.h"
#include "tarnwick/xml_parse_util.h"

namespace tarnwick {

namespace {

// Whether the name of the given length is the tag. Inline and from the end:
// names are a dozen letters that often share their start ("UserName",
// "UserNameKana"), shorter than a library call's set-up.
bool is_tag(const char* name, std::size_t length, const char* tag, std::size_t tag_length) {
    if (length != tag_length) return false;
    for (std::size_t i = length; i-- > 0;) {
        if (name[i] != tag[i]) return false;
    }
    return true;
}

}  // namespace

void FieldReader::read(const XmlNode& node) {
    if (node.is_null()) throw ComError(ComError::kInvalidPointer);
    Log& log = LogManager::log();
    const pugi::xml_node record = XmlNodeAccess::unwrap(node);
    // Text ahead of the first field is a child like any other, and skipped.
    if (XmlNodeAccess::embedded_text(record)[0] != '\0') log.puts(Log::FINE, "Skip Tag [%s]", "");
    std::string nested;  // the text of a child that holds an element
    for (pugi::xml_node child = record.first_child(); child; child = child.next_sibling()) {
        const char* name = "";
        std::size_t length = 0;
        const pugi::xml_node_type kind = child.type();
        if (kind == pugi::node_element) {
            // One pass for the local name (after the first colon) and its length.
            name = child.name();
            const char* end = name;
            for (; *end != '\0'; ++end) {
                if (*end == ':' && length == 0) {
                    length = 1;  // a colon was seen
                    name = end + 1;
                }
            }
            length = static_cast<std::size_t>(end - name);
        }
        bool is_nested = false;
        const char* value = XmlNodeAccess::single_text(child, kind, is_nested);
        if (value == nullptr) {
            log.puts(Log::FINE, "Skip Tag [%s]", name);
            continue;
        }
        for (std::size_t i = 0; i < count_; ++i) {
            Field& field = fields_[i];
            if (!is_tag(name, length, field.tag, field.length)) continue;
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
            break;
        }
    }
    for (std::size_t i = 0; i < count_; ++i) {
        const Field& field = fields_[i];
        if (field.found) continue;
        log.puts(Log::ERR, "Not found tag[%s]", field.tag);
        if (field.text != nullptr) field.text->clear();
    }
}

}  // namespace tarnwick
