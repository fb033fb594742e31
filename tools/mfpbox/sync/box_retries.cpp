/*
 * Holds back boxes that failed until their own wait ends; due() passes over them meanwhile.
 */
#include "sync/box_retries.h"

namespace mfpbox::sync {

std::vector<BoxAddress> BoxRetries::due(const std::vector<BoxAddress>& all,
                                        Clock::time_point now) const {
    std::vector<BoxAddress> boxes;
    for (const BoxAddress& box : all) {
        const auto waiting = waiting_.find(box.text());
        if (waiting == waiting_.end() || waiting->second.until <= now) boxes.push_back(box);
    }
    return boxes;
}

bool BoxRetries::failed(const std::string& box, Clock::time_point now) {
    // An existing entry is left alone, so a box failing again keeps its grown back-off and the
    // result is false.
    auto [at, added] = waiting_.try_emplace(box, Waiting{BackOff(first_, cap_), now});
    at->second.until = now + at->second.back_off.next();
    return added;
}

}  // namespace mfpbox::sync
