#pragma once

// The progress line of a batch of documents on a terminal (sync's pass):
// documents done of the total, bytes received, the speed and the time left,
// estimated from the pages still to come. Fed from several threads; lines
// printed meanwhile go above it (print_above), so it never splits one.
// Redrawn at most ten times a second; draws nothing when disabled.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/mutex.h"
#include "term/transfer_meter.h"

namespace mfpbox {

// What one batch progress line shows.
struct BatchState {
    std::size_t done = 0;
    std::size_t documents = 0;
    std::uint64_t bytes = 0;
    std::uint64_t pages_done = 0;
    std::uint64_t pages = 0;
};

// "3 of 10 documents  4.2 MiB  1.1 MiB/s  0:07 left", cut to columns - 1.
std::string batch_line(const BatchState& state, const TransferMeter& meter, std::size_t columns);

class BatchProgress {
  public:
    using Clock = std::chrono::steady_clock;

    BatchProgress(bool enabled, std::size_t documents, std::uint64_t pages);
    ~BatchProgress() { finish(); }
    BatchProgress(const BatchProgress&) = delete;
    BatchProgress& operator=(const BatchProgress&) = delete;

    void page_done(std::uint64_t bytes);
    void document_done();
    // Runs `print` (which writes whole lines) with the progress line out of its way.
    void print_above(const std::function<void()>& print);
    // Takes the line away for good.
    void finish();

  private:
    void draw(bool now) TARNWICK_REQUIRES(mutex_);
    void erase() TARNWICK_REQUIRES(mutex_);

    const bool enabled_;
    Mutex mutex_;
    BatchState state_ TARNWICK_GUARDED_BY(mutex_);
    TransferMeter meter_ TARNWICK_GUARDED_BY(mutex_);
    bool shown_ TARNWICK_GUARDED_BY(mutex_) = false;
    bool finished_ TARNWICK_GUARDED_BY(mutex_) = false;
    Clock::time_point last_draw_ TARNWICK_GUARDED_BY(mutex_);
};

}  // namespace mfpbox
