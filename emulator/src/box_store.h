#pragma once

// The device's user and fax boxes, keyed by kind and number value, and its one
// fax polling box. Not locked: the device lock guards it.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "box_key.h"
#include "mfpemu/model.h"

namespace mfpemu {

class BoxStore {
  public:
    Box* find(const BoxKey& key);
    const Box* find(const BoxKey& key) const;
    // False (and nothing stored) when the key is taken.
    bool insert(const BoxKey& key, Box box);
    bool erase(const BoxKey& key);
    // Gives the box at `from` the key `to`; false when `to` is taken by another box.
    bool rekey(const BoxKey& from, const BoxKey& to);
    // The boxes of one kind (User or Fax), by number.
    std::vector<const Box*> list(BoxKind kind) const;
    // The smallest number from 1 to `max` that no box of `kind` uses.
    std::optional<std::uint32_t> min_free(BoxKind kind, std::uint32_t max) const;

    PollingBox& polling() { return polling_; }
    const PollingBox& polling() const { return polling_; }

    void clear();

  private:
    std::map<BoxKey, Box> boxes_;
    PollingBox polling_;
};

}  // namespace mfpemu
