/*
 * Counts wrong passwords per box and turns them into a growing closing time.
 */
#include "password_throttle.h"

#include <algorithm>

namespace mfpemu {

bool PasswordThrottle::open(const BoxKey& box, Clock::time_point now) const {
    auto it = entries_.find(box);
    return it == entries_.end() || now >= it->second.closed_until;
}

void PasswordThrottle::failed(const BoxKey& box, Clock::time_point now) {
    Entry& e = entries_[box];
    if (++e.failures < kFreeFailures) return;
    // The third failure gives 1 s, the fourth 2 s, the eighth 30 s instead of 32; capping at 16
    // keeps the shift in range.
    const unsigned doublings = std::min(e.failures - kFreeFailures, 16u);
    e.closed_until = now + std::min(kFirstPause * (1u << doublings), kLongestPause);
}

}  // namespace mfpemu
