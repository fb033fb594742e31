#pragma once

// The documents of every box, each box's in list order, found by name through
// an index (so that filling a box of n documents costs n steps, not n*n).
// Not locked: the device lock guards it. A box's list exists once a document
// was added to it; callers check that the box itself exists.

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "box_key.h"
#include "mfpemu/model.h"

namespace mfpemu {

class DocumentStore {
  public:
    // The box's documents (empty when it has none).
    const std::vector<Document>& list(const BoxKey& box) const;
    Document* find(const BoxKey& box, const std::string& name);
    const Document* find(const BoxKey& box, const std::string& name) const;
    // Appends; false when the name is empty or already in the box.
    bool add(const BoxKey& box, Document doc);
    // Stores `doc` under its name, replacing a document of that name in place.
    void put(const BoxKey& box, Document doc);
    // Appends documents whose names the caller has checked to be new.
    void append_new(const BoxKey& box, std::vector<Document> docs);
    bool erase(const BoxKey& box, const std::string& name);
    // Gives the document `from` the name `to` (which the caller has checked to
    // be free), in its place in the list; the document, or nullptr when there is none.
    Document* rename(const BoxKey& box, const std::string& from, const std::string& to);
    // Removes and returns every document of the box.
    std::vector<Document> take_all(const BoxKey& box);
    // The box's documents now belong to `to` (a box renumbered).
    void rekey(const BoxKey& from, const BoxKey& to);
    void clear() { docs_.clear(); }

  private:
    struct Shelf {
        std::vector<Document> list;
        std::unordered_map<std::string, std::size_t> index;  // name to place in list

        void push(Document doc);
        // Takes `name` out of the index: its place in the list, or npos.
        std::size_t unindex(const std::string& name);
        // Places from `from` on, after an erase.
        void reindex(std::size_t from);
    };
    Shelf* shelf(const BoxKey& box);
    std::map<BoxKey, Shelf> docs_;
};

}  // namespace mfpemu
