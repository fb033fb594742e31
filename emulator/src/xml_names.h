#pragma once

// Small helpers over pugixml names: local names and namespace lookup.

#include <pugixml.hpp>
#include <string>

namespace mfpemu {

// The element's name without its prefix.
std::string local_name(const pugi::xml_node& node);
// The namespace URI bound to the element's prefix (or the default namespace
// when it has none), looked up on the element and its ancestors; "" if unbound.
std::string namespace_of(const pugi::xml_node& node);
// The first child element whose local name is `name`, or an empty node.
pugi::xml_node child_by_local_name(const pugi::xml_node& node, const char* name);

}  // namespace mfpemu
