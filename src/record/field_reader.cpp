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
            // The local name and its length in one pass: after the first colon.
            const char* qualified = child.name();
            name = qualified;
            const char* end = qualified;
            for (; *end != '\0'; ++end) {
                if (*end == ':' && name == qualified) name = end + 1;
            }
            length = static_cast<std::size_t>(end - name);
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
                field.text->assign(value, std::strlen(value));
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
