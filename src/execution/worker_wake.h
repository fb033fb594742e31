#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>

#include "platform/mutex.h"
#include "platform/thread_annotations.h"

namespace tarnwick {

// What ends a worker's timed wait early: the stop signal (it stays set) or a
// poke (a cancel or a changed setting; one poke ends one wait). A wait that
// nothing ends early sleeps until its deadline without waking in between.
// Every operation may be called from any thread.
class WorkerWake {
  public:
    using Clock = std::chrono::steady_clock;
    enum class Reason { DEADLINE, POKED, STOPPED };

    void stop();
    void poke();
    bool is_stopped() const { return stopped_flag_.load(std::memory_order_acquire); }
    // Waits until the deadline, a poke or the stop; a poke is consumed.
    Reason wait_until(Clock::time_point deadline);

  private:
    Mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ GUARDED_BY(mutex_) = false;
    bool poked_ GUARDED_BY(mutex_) = false;
    std::atomic<bool> stopped_flag_{false};  // stopped_, for reads without the lock
};

}  // namespace tarnwick
