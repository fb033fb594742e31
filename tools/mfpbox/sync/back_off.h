#pragma once

// The wait before the next try while the device is away: exponential from
// `first` up to `cap`, each wait drawn at random from its upper half (the
// jitter), so that many clients of one device do not come back in step.

#include <chrono>
#include <random>

namespace mfpbox::sync {

class BackOff {
  public:
    using Duration = std::chrono::milliseconds;

    BackOff(Duration first, Duration cap);

    // The next wait; each call doubles the bound until the cap.
    Duration next();
    // After a success: the next outage starts from `first` again.
    void reset() { bound_ = first_; }

  private:
    Duration first_;
    Duration cap_;
    Duration bound_;
    std::mt19937_64 random_;
};

}  // namespace mfpbox::sync
