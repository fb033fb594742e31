#include "platform/xml_document.h"

#include "platform/xml_node_access.h"

namespace tarnwick {

namespace {

// An element's leading text is kept in the element, and no processing
// instruction, declaration or doctype becomes a node: the readers rely on both
// (see XmlNodeAccess).
const unsigned int kOptions =
    pugi::parse_default | pugi::parse_comments | pugi::parse_embed_pcdata;

}  // namespace

bool XmlDocument::load(const char* data, std::size_t size) {
    doc_.reset();
    if (data == nullptr || size == 0) {
        error_ = "No document element";
        return false;
    }
    return take(doc_.load_buffer(data, size, kOptions));
}

bool XmlDocument::load_in_place(char* data, std::size_t size) {
    doc_.reset();
    if (data == nullptr || size == 0) {
        error_ = "No document element";
        return false;
    }
    return take(doc_.load_buffer_inplace(data, size, kOptions));
}

bool XmlDocument::take(const pugi::xml_parse_result& result) {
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
