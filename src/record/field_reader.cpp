#include "record/field_reader.h"

#include <cstring>

#include <pugixml.hpp>

#include "platform/com_error.h"
#include "platform/xml_node_access.h"
#include "tarnwick/log.h"
#include "tarnwick/xml_parse_util.h"

namespace tarnwick {

void FieldReader::read(const XmlNode& node) {
    if (node.is_null()) throw ComError(ComError::kInvalidPointer);
    Log& log = LogManager::log();
    std::string nested;  // the text of a child that holds an element
    for (pugi::xml_node child = XmlNodeAccess::unwrap(node).first_child(); child;
         child = child.next_sibling()) {
        const char* name = "";
        std::size_t length = 0;
        if (child.type() == pugi::node_element) {
            // The library's string functions read the name a word at a time.
            name = XmlNodeAccess::local_name(child.name());
            length = std::strlen(name);
        }
        pugi::xml_node only = child.first_child();
        if (only.empty() || !only.next_sibling().empty()) {
            log.puts(Log::FINE, "Skip Tag [%s]", name);
            continue;
        }
        for (std::size_t i = 0; i < count_; ++i) {
            Field& field = fields_[i];
            if (field.length != length || field.tag[0] != name[0] ||
                std::memcmp(field.tag, name, length) != 0) {
                continue;
            }
            const char* value = nullptr;
            const pugi::xml_node_type kind = only.type();
            if (kind == pugi::node_pcdata || kind == pugi::node_cdata) {
                value = only.value();
            } else {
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
