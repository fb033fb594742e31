#pragma once

#include <vector>

#include "tarnwick/xml_node.h"

namespace tarnwick {

// Visits the children of node in document order. When visit returns true for
// a child, that child's own children are visited next, before its following
// siblings, as a recursive reading of entry elements would. An explicit stack
// takes the place of recursion, so a deeply nested answer cannot exhaust the
// worker's stack. Sibling links are followed: indexing a child is linear.
template <typename Visit>
void walk_children(const XmlNode& node, Visit&& visit) {
    std::vector<XmlNode> resume;  // where to go on after an entry's children
    XmlNode child = node.first_child();
    while (true) {
        if (child.is_null()) {
            if (resume.empty()) {
                return;
            }
            child = resume.back();
            resume.pop_back();
            continue;
        }
        XmlNode next = child.next_sibling();
        if (visit(child)) {
            XmlNode first = child.first_child();
            if (!first.is_null()) {
                resume.push_back(next);
                child = first;
                continue;
            }
        }
        child = next;
    }
}

}  // namespace tarnwick
