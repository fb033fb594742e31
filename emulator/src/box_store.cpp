/*
 * Keeps boxes in one map ordered by kind and then number, so a kind's boxes lie together in number
 * order. Listing and the search for a free number both rest on that order. The pointers handed out
 * lead into the map and last until their box is erased, rekeyed or cleared.
 */
#include "box_store.h"

#include <utility>

namespace mfpemu {

Box* BoxStore::find(const BoxKey& key) {
    auto it = boxes_.find(key);
    return it == boxes_.end() ? nullptr : &it->second;
}

const Box* BoxStore::find(const BoxKey& key) const {
    auto it = boxes_.find(key);
    return it == boxes_.end() ? nullptr : &it->second;
}

bool BoxStore::insert(const BoxKey& key, Box box) {
    return boxes_.emplace(key, std::move(box)).second;
}

bool BoxStore::erase(const BoxKey& key) { return boxes_.erase(key) > 0; }

bool BoxStore::rekey(const BoxKey& from, const BoxKey& to) {
    if (from == to) return boxes_.count(from) > 0;
    auto it = boxes_.find(from);
    if (it == boxes_.end() || boxes_.count(to) > 0) return false;
    // The box is moved out first because erase destroys it. Its own number text is left unchanged.
    Box box = std::move(it->second);
    boxes_.erase(it);
    boxes_.emplace(to, std::move(box));
    return true;
}

std::vector<const Box*> BoxStore::list(BoxKind kind) const {
    std::vector<const Box*> out;
    for (const auto& [key, box] : boxes_) {
        if (key.kind == kind) out.push_back(&box);
    }
    return out;
}

std::optional<std::uint32_t> BoxStore::min_free(BoxKind kind, std::uint32_t max) const {
    std::uint32_t candidate = 1;
    // The map is ordered by number within a kind, so the first gap is the answer.
    for (auto it = boxes_.lower_bound(BoxKey{kind, 0});
         it != boxes_.end() && it->first.kind == kind; ++it) {
        // With 1, 2 and 4 used, candidate climbs to 3 and stops at 4.
        if (it->first.number < candidate) continue;
        if (it->first.number > candidate) break;
        ++candidate;
    }
    if (candidate > max) return std::nullopt;
    return candidate;
}

void BoxStore::clear() {
    boxes_.clear();
    polling_ = PollingBox{};
}

}  // namespace mfpemu
