#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <pugixml.hpp>

#include "platform/com_error.h"
#include "tarnwick/xml_node.h"

namespace tarnwick {

// Converts between the exported node handle and pugixml's node, for the
// library's own code.
//
// Documents are parsed with the text of an element that starts with text
// kept in the element itself (pugixml's embedded PCDATA: half the nodes of a
// list answer). The handle still shows that text as the element's first
// child, a text node: the handle of such a node is its element's pointer with
// the lowest bit set (nodes are pointer-aligned, so the bit is free).
struct XmlNodeAccess {
    static XmlNode wrap(pugi::xml_node node) { return XmlNode(node.internal_object()); }
    // The element whose own text the handle shows.
    static XmlNode wrap_embedded_text(pugi::xml_node element) {
        return XmlNode(reinterpret_cast<void*>(
            reinterpret_cast<std::uintptr_t>(element.internal_object()) | kEmbeddedText));
    }
    static bool is_embedded_text(const XmlNode& node) {
        return (reinterpret_cast<std::uintptr_t>(node.node_) & kEmbeddedText) != 0;
    }
    // The node itself; for the text kept in an element, that element.
    static pugi::xml_node owner(const XmlNode& node) {
        return pugi::xml_node(reinterpret_cast<pugi::xml_node_struct*>(
            reinterpret_cast<std::uintptr_t>(node.node_) & ~kEmbeddedText));
    }
    // The node itself; missing for the text kept in an element, which has no
    // node of its own.
    static pugi::xml_node unwrap(const XmlNode& node) {
        return is_embedded_text(node) ? pugi::xml_node() : owner(node);
    }
    // The text an element holds before its first child ("" when none).
    static const char* embedded_text(pugi::xml_node node) {
        return node.type() == pugi::node_element ? node.value() : "";
    }
    static bool has_embedded_text(pugi::xml_node node) { return embedded_text(node)[0] != '\0'; }
    // An element's name, "" for any other node. Documents are parsed
    // without processing-instruction, declaration and doctype nodes (see
    // XmlDocument), so elements are the only nodes that have a name, and the
    // name alone tells an element.
    static const char* element_name(pugi::xml_node node) { return node.name(); }

    // What a field element holds, read as the record readers read a field:
    // null when it holds no node, or element children other than one inner
    // element (several, or one beside text); otherwise its text. That text
    // is returned when it is one piece; otherwise the result is "" with
    // `nested` set, and the caller wants the element's whole text: the text
    // and CDATA pieces in order when only those and comments are there
    // (comments hold no text), or the one inner element's text. Null for any
    // node but an element, and for a missing node. `is_element` is what
    // element_name told.
    static const char* single_text(pugi::xml_node node, bool is_element, bool& nested) {
        nested = false;
        if (!is_element) return nullptr;  // text and comments hold no node
        const pugi::xml_node first = node.first_child();
        const char* own = node.value();
        if (own[0] != '\0') {
            if (!first) return own;
        } else {
            if (!first) return nullptr;
            const pugi::xml_node_type only = first.type();
            if (!first.next_sibling() && (only == pugi::node_pcdata || only == pugi::node_cdata)) {
                return first.value();
            }
        }
        return several_pieces(node, own[0] != '\0', nested);
    }
    static const char* single_text(pugi::xml_node node, bool& nested) {
        return single_text(node, node.type() == pugi::node_element, nested);
    }
    // Visits every child of the node in document order, as visit(local_name,
    // child), the element's own leading text first (local name ""): the
    // children the handle shows, without a handle call per child, for the
    // long lists. Throws ComError(kInvalidPointer) on a missing node, as the
    // handle does.
    template <typename Visit>
    static void each_child(const XmlNode& node, Visit&& visit) {
        if (node.is_null()) throw ComError(ComError::kInvalidPointer);
        if (is_embedded_text(node)) return;
        const pugi::xml_node parent = owner(node);
        if (has_embedded_text(parent)) visit("", wrap_embedded_text(parent));
        for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
            visit(local_name(element_name(child)), wrap(child));
        }
    }
    // An element's name without its prefix: what follows the first colon.
    static const char* local_name(const char* qualified) {
        const char* colon = std::strchr(qualified, ':');
        return colon != nullptr ? colon + 1 : qualified;
    }

  private:
    static constexpr std::uintptr_t kEmbeddedText = 1;

    // The rare contents of single_text: more than one node, or one that is
    // no text.
    static const char* several_pieces(pugi::xml_node node, bool has_own_text, bool& nested) {
        std::size_t elements = 0;
        bool text = has_own_text;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            const pugi::xml_node_type type = child.type();
            if (type == pugi::node_element) {
                ++elements;
            } else if (type == pugi::node_pcdata || type == pugi::node_cdata) {
                text = true;
            }
            if (elements > 1 || (elements == 1 && text)) return nullptr;
        }
        nested = true;
        return "";
    }
};

}  // namespace tarnwick
