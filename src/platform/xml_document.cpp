#include "platform/xml_document.h"

#include "platform/xml_node_access.h"

namespace tarnwick {

bool XmlDocument::load(const char* data, std::size_t size) {
    doc_.reset();
    if (data == nullptr || size == 0) {
        error_ = "No document element";
        return false;
    }
    pugi::xml_parse_result result =
        doc_.load_buffer(data, size, pugi::parse_default | pugi::parse_comments);
    if (!result) {
        error_ = result.description();
        doc_.reset();  // a half-built tree is never handed out
        return false;
    }
    error_ = doc_.document_element() ? "" : "No document element";
    return doc_.document_element();
}

XmlNode XmlDocument::root() const { return XmlNodeAccess::wrap(doc_.document_element()); }

}  // namespace tarnwick
