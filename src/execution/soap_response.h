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
    // not well-formed, or has no Envelope as its root.
    void load(const std::string& text);
    // The same, parsing the text where it lies; it must outlive the response.
    void load_in_place(std::string& text);

    XmlNode envelope() const { return envelope_; }
    // The Envelope's Body child, or a missing node. Its references
    // (href="#ID", XmlReferences) are resolved at the first call of body()
    // or fault(); when one cannot be, each call throws ComError(kUnspecified)
    // with the reason.
    XmlNode body() const;
    // The Body's Fault child, or a missing node; its references resolved.
    XmlNode fault() const;

    // The envelope as compact XML text, as it came (references unresolved
    // until body() or fault() was called).
    std::string envelope_text() const;

  private:
    // The envelope, its Body and Fault of a loaded document; refers: whether
    // its text may hold a reference.
    void find_elements(bool refers);
    void resolve_references() const;

    XmlDocument document_;
    mutable bool unresolved_ = false;
    mutable std::string refused_;  // why the references could not be resolved
    XmlNode envelope_;
    XmlNode body_;
    XmlNode fault_;
};

}  // namespace tarnwick
