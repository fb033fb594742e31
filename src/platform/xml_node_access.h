#pragma once

#include <cstring>

#include <pugixml.hpp>

#include "tarnwick/xml_node.h"

namespace tarnwick {

// Converts between the exported node handle and pugixml's node, for the
// library's own code.
struct XmlNodeAccess {
    static XmlNode wrap(pugi::xml_node node) { return XmlNode(node.internal_object()); }
    static pugi::xml_node unwrap(const XmlNode& node) {
        return pugi::xml_node(static_cast<pugi::xml_node_struct*>(node.node_));
    }
    // An element's name without its prefix: what follows the first colon.
    static const char* local_name(const char* qualified) {
        const char* colon = std::strchr(qualified, ':');
        return colon != nullptr ? colon + 1 : qualified;
    }
};

}  // namespace tarnwick
