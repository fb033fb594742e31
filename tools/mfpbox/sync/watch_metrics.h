#pragma once

// What watch and sync count for the monitoring people already run, kept for
// a Prometheus scrape: documents stored and failed per device and box, bytes
// stored, passes and their duration, whether the device answers and when a
// pass last succeeded. Any thread may count; text() renders the exposition
// format (text/plain; version=0.0.4).

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "base/mutex.h"

namespace mfpbox::sync {

class WatchMetrics {
  public:
    // Upper bounds of the pass-duration buckets, in seconds.
    static constexpr std::array<double, 10> kBuckets = {0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60, 300};

    void stored(const std::string& device, const std::string& box, std::uint64_t bytes)
        TARNWICK_EXCLUDES(mutex_);
    void failed(const std::string& device, const std::string& box) TARNWICK_EXCLUDES(mutex_);
    // A pass ended: `up` when the device listed its boxes, `ok` when nothing failed.
    void pass(const std::string& device, std::chrono::duration<double> took, bool up, bool ok)
        TARNWICK_EXCLUDES(mutex_);

    std::string text() const TARNWICK_EXCLUDES(mutex_);

  private:
    struct Device {
        std::uint64_t bytes = 0;
        std::uint64_t passes = 0;
        bool up = false;
        double last_success = 0;  // seconds since the epoch; 0: never
        std::array<std::uint64_t, kBuckets.size()> buckets{};
        double duration_sum = 0;
    };
    using Key = std::pair<std::string, std::string>;  // device, box

    mutable Mutex mutex_;
    std::map<std::string, Device> devices_ TARNWICK_GUARDED_BY(mutex_);
    std::map<Key, std::uint64_t> stored_ TARNWICK_GUARDED_BY(mutex_);
    std::map<Key, std::uint64_t> failed_ TARNWICK_GUARDED_BY(mutex_);
};

// A label value as the exposition format writes it: \, " and newline escaped.
std::string metric_label(const std::string& value);

}  // namespace mfpbox::sync
