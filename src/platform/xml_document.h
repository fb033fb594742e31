#pragma once

#include <cstddef>
#include <string>

#include <pugixml.hpp>

#include "tarnwick/xml_node.h"

namespace tarnwick {

// Owns one parsed XML document; its nodes are valid while it lives.
// Comments are kept as nodes; whitespace-only text is dropped and no DOCTYPE
// entity is expanded.
class XmlDocument {
  public:
    // Parses the text; false when it is not well-formed XML (or empty).
    bool load(const char* data, std::size_t size);
    bool load(const std::string& text) { return load(text.data(), text.size()); }
    // The same, parsing the text where it lies (and changing it): no copy is
    // made, and the text must outlive the document.
    bool load_in_place(char* data, std::size_t size);

    // The root element, or a missing node when nothing was loaded.
    XmlNode root() const;
    // Why the last load failed ("" after a success).
    const char* error() const { return error_; }

  private:
    // Shared by both loads: the outcome of a parse into doc_.
    bool take(const pugi::xml_parse_result& result);

    pugi::xml_document doc_;
    const char* error_ = "";
};

}  // namespace tarnwick
