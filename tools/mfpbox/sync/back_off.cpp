/*
 * Draws retry waits at random under a bound that doubles to its cap.
 */
#include "sync/back_off.h"

#include <algorithm>

namespace mfpbox::sync {

BackOff::BackOff(Duration first, Duration cap)
    : first_(std::max(first, Duration(1))),
      cap_(std::max(cap, first_)),
      bound_(first_),
      random_(std::random_device{}()) {}

BackOff::Duration BackOff::next() {
    const Duration bound = bound_;
    bound_ = std::min(cap_, bound_ * 2);
    // With first 1000 and cap 3000: 500..1000, then 1000..2000, then 1500..3000.
    std::uniform_int_distribution<Duration::rep> half(bound.count() / 2, bound.count());
    return Duration(half(random_));
}

}  // namespace mfpbox::sync
