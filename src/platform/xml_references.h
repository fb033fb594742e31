#pragma once

#include <cstddef>

#include <pugixml.hpp>

namespace tarnwick {

// Resolves the references that SOAP 1.1 encoding (section 5) writes into an
// answer: an element with href="#ID" under the Body stands for the element
// with id="ID" among the Body's children (a "multiRef" or any other), and is
// given a copy of that element's content and of its attributes (but its id),
// so that every reader finds the record where the reference stood. Targets
// may refer on; each is resolved once, before it is copied.
//
// A reference to no target, one outside the answer, a cycle, references that
// nest deeper than MAX_DEPTH, or copies that would grow the answer past a
// bound are refused with ComError(kUnspecified) and a text that says which:
// the answer is then not read at all, never read as empty.
class XmlReferences {
  public:
    static constexpr std::size_t MAX_DEPTH = 32;
    // Copies may add this many nodes, and COPY_FACTOR times the Body's own.
    static constexpr std::size_t MIN_COPY_NODES = 100000;
    static constexpr std::size_t COPY_FACTOR = 8;

    // Whether the text may hold a reference: answers without one need no
    // look at their tree.
    static bool may_hold(const char* data, std::size_t size);
    // Resolves every reference under body (a missing node has none).
    static void resolve(pugi::xml_node body);
};

}  // namespace tarnwick
