/*
 * Splits qualified XML names, which pugixml keeps as plain strings, and finds the namespace of a
 * prefix by walking up the tree.
 */
#include "xml_names.h"

#include <cstring>

namespace mfpemu {

std::string local_name(const pugi::xml_node& node) {
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    return colon ? std::string(colon + 1) : std::string(name);
}

std::string namespace_of(const pugi::xml_node& node) {
    std::string name = node.name();
    auto colon = name.find(':');
    // For "m:createBox" the attribute sought is "xmlns:m"; for "createBox" it is "xmlns".
    std::string attr = colon == std::string::npos ? "xmlns" : "xmlns:" + name.substr(0, colon);
    // The nearest declaration wins. The walk ends at the document node, which is no element.
    for (pugi::xml_node n = node; n; n = n.parent()) {
        if (n.type() != pugi::node_element) break;
        if (pugi::xml_attribute a = n.attribute(attr.c_str())) return a.value();
    }
    return "";
}

pugi::xml_node child_by_local_name(const pugi::xml_node& node, const char* name) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && local_name(c) == name) return c;
    }
    return pugi::xml_node();
}

}  // namespace mfpemu
