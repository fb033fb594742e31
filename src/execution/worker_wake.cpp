#include "execution/worker_wake.h"

namespace tarnwick {

void WorkerWake::stop() {
    {
        MutexLock lock(mutex_);
        stopped_ = true;
        stopped_flag_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
}

void WorkerWake::poke() {
    {
        MutexLock lock(mutex_);
        poked_ = true;
    }
    changed_.notify_all();
}

WorkerWake::Reason WorkerWake::wait_until(Clock::time_point deadline) {
    MutexLock lock(mutex_);
    // The steady clock's wait for the time left is a wait until the deadline.
    lock.wait_for(changed_, deadline - Clock::now(),
                  [this]() REQUIRES(mutex_) { return stopped_ || poked_; });
    if (stopped_) return Reason::STOPPED;
    if (poked_) {
        poked_ = false;
        return Reason::POKED;
    }
    return Reason::DEADLINE;
}

}  // namespace tarnwick
