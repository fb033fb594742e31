#include "execution/worker_wake.h"

namespace tarnwick {

void WorkerWake::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        stopped_flag_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
}

void WorkerWake::poke() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        poked_ = true;
    }
    changed_.notify_all();
}

WorkerWake::Reason WorkerWake::wait_until(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_until(lock, deadline, [this] { return stopped_ || poked_; });
    if (stopped_) return Reason::STOPPED;
    if (poked_) {
        poked_ = false;
        return Reason::POKED;
    }
    return Reason::DEADLINE;
}

}  // namespace tarnwick
