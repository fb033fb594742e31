#include <cstring>

#include "platform/com_error.h"
#include "platform/xml_node_access.h"

namespace tarnwick {

namespace {

pugi::xml_node required(const XmlNode& node) {
    if (node.is_null()) throw ComError(ComError::kInvalidPointer);
    return XmlNodeAccess::unwrap(node);
}

bool is_text(pugi::xml_node node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// Depth-first pre-order successor of `node` within the subtree of `root`.
pugi::xml_node next_in_subtree(pugi::xml_node node, pugi::xml_node root) {
    if (node.first_child()) return node.first_child();
    while (node != root) {
        if (node.next_sibling()) return node.next_sibling();
        node = node.parent();
    }
    return pugi::xml_node();
}

}  // namespace

const char* XmlNode::local_name() const {
    pugi::xml_node node = required(*this);
    if (node.type() != pugi::node_element) return "";
    return XmlNodeAccess::local_name(node.name());
}

const char* XmlNode::name() const {
    pugi::xml_node node = required(*this);
    return node.type() == pugi::node_element ? node.name() : "";
}

bool XmlNode::is_element() const { return required(*this).type() == pugi::node_element; }

std::size_t XmlNode::child_count() const {
    std::size_t count = 0;
    for (pugi::xml_node child = required(*this).first_child(); child;
         child = child.next_sibling()) {
        ++count;
    }
    return count;
}

XmlNode XmlNode::child(std::size_t index) const {
    pugi::xml_node child = required(*this).first_child();
    for (; child && index > 0; --index) child = child.next_sibling();
    return XmlNodeAccess::wrap(child);
}

XmlNode XmlNode::first_child() const { return XmlNodeAccess::wrap(required(*this).first_child()); }

XmlNode XmlNode::next_sibling() const {
    return XmlNodeAccess::wrap(required(*this).next_sibling());
}

std::string XmlNode::text() const {
    pugi::xml_node node = required(*this);
    if (is_text(node)) return node.value();
    pugi::xml_node first = node.first_child();
    // The common case, an element holding one text, needs no walk.
    if (first && !first.next_sibling() && is_text(first)) return first.value();
    std::string text;
    for (pugi::xml_node n = first; n; n = next_in_subtree(n, node)) {
        if (is_text(n)) text += n.value();
    }
    return text;
}

XmlNode XmlNode::first_descendant(const char* tag) const {
    pugi::xml_node root = required(*this);
    if (tag == nullptr) return XmlNode();
    for (pugi::xml_node n = root.first_child(); n; n = next_in_subtree(n, root)) {
        if (n.type() == pugi::node_element && std::strcmp(n.name(), tag) == 0) {
            return XmlNodeAccess::wrap(n);
        }
    }
    return XmlNode();
}

XmlNode XmlNode::as_element() const {
    pugi::xml_node node = required(*this);
    return node.type() == pugi::node_element ? *this : XmlNode();
}

}  // namespace tarnwick
