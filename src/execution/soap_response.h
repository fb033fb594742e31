#pragma once

#include <string>

#include "platform/xml_document.h"
#include "tarnwick/xml_node.h"

namespace tarnwick {

// A parsed SOAP 1.1 response. The envelope, its Body and the Body's Fault are
// found by local name, whatever their prefix.
class SoapResponse {
  public:
    // Parses the response. Throws ComError(kInvalidPointer) when it is empty,
    // not well-formed, or has no Envelope as its root. The Body's references
    // (href="#ID") are resolved (XmlReferences); one that cannot be throws
    // ComError(kUnspecified) with the reason.
    void load(const std::string& text);
    // The same, parsing the text where it lies; it must outlive the response.
    void load_in_place(std::string& text);

    XmlNode envelope() const { return envelope_; }
    // The Envelope's Body child, or a missing node.
    XmlNode body() const { return body_; }
    // The Body's Fault child, or a missing node.
    XmlNode fault() const { return fault_; }

    // The envelope as compact XML text.
    std::string envelope_text() const;

  private:
    // The envelope, its Body and Fault of a loaded document; refers: whether
    // its text may hold a reference.
    void find_elements(bool refers);

    XmlDocument document_;
    XmlNode envelope_;
    XmlNode body_;
    XmlNode fault_;
};

}  // namespace tarnwick
