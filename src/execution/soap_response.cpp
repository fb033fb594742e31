#include "execution/soap_response.h"

#include <cstring>

#include <pugixml.hpp>

#include "platform/com_error.h"
#include "platform/xml_node_access.h"
#include "platform/xml_references.h"

namespace tarnwick {

namespace {

// Looks at direct children only and returns the first match. A null parent gives a null node, so
// the Fault lookup needs no check for a missing Body.
XmlNode child_element(const XmlNode& parent, const char* local_name) {
    if (!parent) return XmlNode();
    for (XmlNode child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.is_element() && std::strcmp(child.local_name(), local_name) == 0) return child;
    }
    return XmlNode();
}

// Appends because pugixml may deliver the printed text in several chunks.
struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

}  // namespace

void SoapResponse::load(const std::string& text) {
    envelope_ = body_ = fault_ = XmlNode();
    unresolved_ = false;
    refused_.clear();
    const bool refers = XmlReferences::may_hold(text.data(), text.size());
    if (!document_.load(text)) throw ComError(ComError::kInvalidPointer);
    find_elements(refers);
}

void SoapResponse::load_in_place(std::string& text) {
    envelope_ = body_ = fault_ = XmlNode();
    unresolved_ = false;
    refused_.clear();
    // Looked for before the parse changes the text.
    const bool refers = XmlReferences::may_hold(text.data(), text.size());
    if (!document_.load_in_place(text.data(), text.size())) {
        throw ComError(ComError::kInvalidPointer);
    }
    find_elements(refers);
}

void SoapResponse::find_elements(bool refers) {
    XmlNode root = document_.root();
    if (!root || std::strcmp(root.local_name(), "Envelope") != 0) {
        throw ComError(ComError::kInvalidPointer);
    }
    envelope_ = root;
    body_ = child_element(envelope_, "Body");
    unresolved_ = refers;
    refused_.clear();
    fault_ = child_element(body_, "Fault");
}

// Encoded answers refer to their records: each reader finds them in place.
void SoapResponse::resolve_references() const {
    if (unresolved_) {
        unresolved_ = false;
        try {
            XmlReferences::resolve(XmlNodeAccess::unwrap(body_));
        } catch (const ComError& e) {
            refused_ = e.message();
        }
    }
    if (!refused_.empty()) throw ComError(ComError::kUnspecified, refused_);
}

XmlNode SoapResponse::body() const {
    resolve_references();
    return body_;
}

XmlNode SoapResponse::fault() const {
    resolve_references();
    return fault_;
}

std::string SoapResponse::envelope_text() const {
    StringWriter writer;
    if (envelope_) XmlNodeAccess::unwrap(envelope_).print(writer, "", pugi::format_raw);
    return writer.text;
}

}  // namespace tarnwick
