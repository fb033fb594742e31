#pragma once

// Failed box-password attempts, per box, so that a short password cannot be
// guessed at the speed of the network: after three wrong passwords in a row
// (an empty one does not count) a box takes no password for a while (1 s,
// doubling with every further failure, at most 30 s), the right one included;
// a right password on an open box clears the count. Attempts while closed are
// refused at once and do not count, so that nothing waits and other clients
// and boxes go on as before. Not locked: the device lock guards it.

#include <chrono>
#include <map>

#include "box_key.h"

namespace mfpemu {

class PasswordThrottle {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr unsigned kFreeFailures = 3;
    static constexpr std::chrono::milliseconds kFirstPause{1000};
    static constexpr std::chrono::milliseconds kLongestPause{30000};

    // False while the box is closed to password attempts.
    bool open(const BoxKey& box, Clock::time_point now) const;
    // A wrong password on an open box.
    void failed(const BoxKey& box, Clock::time_point now);
    void succeeded(const BoxKey& box) { entries_.erase(box); }

  private:
    struct Entry {
        unsigned failures = 0;
        Clock::time_point closed_until{};
    };
    std::map<BoxKey, Entry> entries_;
};

}  // namespace mfpemu
