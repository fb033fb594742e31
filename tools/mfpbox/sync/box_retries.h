#pragma once

// The boxes of a watch that failed alone (a wrong box password, a box
// removed): each waits out a back-off of its own while the other boxes of
// the device go on being synced every pass.

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "device/box_address.h"
#include "sync/back_off.h"

namespace mfpbox::sync {

class BoxRetries {
  public:
    using Clock = std::chrono::steady_clock;

    BoxRetries(BackOff::Duration first, BackOff::Duration cap) : first_(first), cap_(cap) {}

    // The boxes of `all` that are not waiting at `now`.
    std::vector<BoxAddress> due(const std::vector<BoxAddress>& all, Clock::time_point now) const;
    // The box failed at `now`; true the first time (so it is said once).
    bool failed(const std::string& box, Clock::time_point now);
    // The box answered; true when it had been failing.
    bool answered(const std::string& box) { return waiting_.erase(box) > 0; }

  private:
    struct Waiting {
        BackOff back_off;
        Clock::time_point until;
    };
    BackOff::Duration first_;
    BackOff::Duration cap_;
    std::map<std::string, Waiting> waiting_;
};

}  // namespace mfpbox::sync
