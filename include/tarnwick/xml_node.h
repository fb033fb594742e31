#pragma once

#include <cstddef>
#include <string>

#include "tarnwick/com_error.h"
#include "tarnwick/export.h"

namespace tarnwick {

// One node of a parsed device response, or a missing node (the default).
//
// A light handle: copying it copies one pointer. It is valid only while the
// document it came from lives, which for the library's readers is the
// duration of one response read. Every operation except is_null(), the bool
// conversion and comparison throws ComError (code kInvalidPointer) on a missing node.
// Not synchronised: a document and its nodes belong to one thread.
class TARNWICK_API XmlNode {
  public:
    XmlNode() = default;

    bool is_null() const { return node_ == nullptr; }
    explicit operator bool() const { return node_ != nullptr; }
    bool operator==(const XmlNode& other) const { return node_ == other.node_; }
    bool operator!=(const XmlNode& other) const { return node_ != other.node_; }

    // Name without namespace prefix; "" for text and comment nodes.
    const char* local_name() const;
    // Name as written, prefix included; "" for text and comment nodes.
    const char* name() const;
    // True for element nodes.
    bool is_element() const;

    // Child nodes of every kind, in document order.
    std::size_t child_count() const;
    // The child at a 0-based position; missing past the end.
    XmlNode child(std::size_t index) const;
    // First child, or missing when there is none.
    XmlNode first_child() const;
    // Next node under the same parent, or missing after the last.
    XmlNode next_sibling() const;

    // The concatenated text of all descendant text nodes ("" when none).
    std::string text() const;
    // First descendant element, in document order, whose name as written
    // (prefix included) equals tag; missing when there is none.
    XmlNode first_descendant(const char* tag) const;
    // This node when it is an element, otherwise missing.
    XmlNode as_element() const;

  private:
    friend struct XmlNodeAccess;
    explicit XmlNode(void* node) : node_(node) {}

    void* node_ = nullptr;  // the DOM library's node; opaque here
};

}  // namespace tarnwick
