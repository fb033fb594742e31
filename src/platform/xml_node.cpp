/*
 * Implements navigation and text reading on node handles by turning a handle into a pugixml node
 * and wrapping the result again. A handle can stand for text kept inside its element; required()
 * then yields the element, so methods test the handle itself before treating the node as its own.
 * Calling these methods on a missing node throws ComError, while a search or step that finds
 * nothing returns a missing node.
 */
#include <cstring>

#include "platform/com_error.h"
#include "platform/xml_node_access.h"

namespace tarnwick {

namespace {

// The node itself, or for a text kept in its element, that element.
pugi::xml_node required(const XmlNode& node) {
    if (node.is_null()) throw ComError(ComError::kInvalidPointer);
    return XmlNodeAccess::owner(node);
}

bool is_text(pugi::xml_node node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// Depth-first pre-order successor of `node` within the subtree of `root`.
pugi::xml_node next_in_subtree(pugi::xml_node node, pugi::xml_node root) {
    // `node` must lie within `root`, since the climb ends only there. In <a><b><c/></b><d/></a>, c
    // has no sibling, so the walk climbs to b and goes on to d.
    if (node.first_child()) return node.first_child();
    while (node != root) {
        if (node.next_sibling()) return node.next_sibling();
        node = node.parent();
    }
    return pugi::xml_node();
}

}  // namespace

const char* XmlNode::local_name() const { return XmlNodeAccess::local_name(name()); }

const char* XmlNode::name() const {
    pugi::xml_node node = required(*this);
    if (XmlNodeAccess::is_embedded_text(*this)) return "";
    return XmlNodeAccess::element_name(node);
}

bool XmlNode::is_element() const {
    pugi::xml_node node = required(*this);
    return !XmlNodeAccess::is_embedded_text(*this) && node.type() == pugi::node_element;
}

std::size_t XmlNode::child_count() const {
    std::size_t count = 0;
    for (XmlNode child = first_child(); child; child = child.next_sibling()) ++count;
    return count;
}

// Embedded text counts as index 0: in <a>hi<b/></a>, child(1) is b and child(2) is missing.
XmlNode XmlNode::child(std::size_t index) const {
    XmlNode child = first_child();
    for (; child && index > 0; --index) child = child.next_sibling();
    return child;
}

XmlNode XmlNode::first_child() const {
    pugi::xml_node node = required(*this);
    if (XmlNodeAccess::is_embedded_text(*this)) return XmlNode();
    if (XmlNodeAccess::has_embedded_text(node)) return XmlNodeAccess::wrap_embedded_text(node);
    return XmlNodeAccess::wrap(node.first_child());
}

XmlNode XmlNode::next_sibling() const {
    pugi::xml_node node = required(*this);
    // An element's own text comes before its child nodes.
    if (XmlNodeAccess::is_embedded_text(*this)) return XmlNodeAccess::wrap(node.first_child());
    return XmlNodeAccess::wrap(node.next_sibling());
}

std::string XmlNode::text() const {
    pugi::xml_node node = required(*this);
    if (XmlNodeAccess::is_embedded_text(*this) || is_text(node)) return node.value();
    std::string text = XmlNodeAccess::embedded_text(node);
    pugi::xml_node first = node.first_child();
    // The common cases, an element holding one text, need no walk.
    if (!first) return text;
    if (text.empty() && !first.next_sibling() && is_text(first)) return first.value();
    // For <a>x<b>y</b>z</a>, `text` starts as "x"; the walk adds b's embedded "y", then the text
    // node "z". Comments add nothing.
    for (pugi::xml_node n = first; n; n = next_in_subtree(n, node)) {
        text += is_text(n) ? n.value() : XmlNodeAccess::embedded_text(n);
    }
    return text;
}

XmlNode XmlNode::first_descendant(const char* tag) const {
    pugi::xml_node root = required(*this);
    if (tag == nullptr || XmlNodeAccess::is_embedded_text(*this)) return XmlNode();
    // Starting below the root keeps the node itself out of the matches. Names compare whole,
    // prefix included.
    for (pugi::xml_node n = root.first_child(); n; n = next_in_subtree(n, root)) {
        if (n.type() == pugi::node_element && std::strcmp(n.name(), tag) == 0) {
            return XmlNodeAccess::wrap(n);
        }
    }
    return XmlNode();
}

XmlNode XmlNode::as_element() const { return is_element() ? *this : XmlNode(); }

}  // namespace tarnwick
