#pragma once

// The server's threads: one per open connection, made when a connection
// comes and no thread is idle, up to a bound, and kept for the next ones.
// cpp-httplib's own pool has a fixed few threads, so a few slow clients hold
// all of them while every other connection waits in its queue.

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "mfpemu/mutex.h"

namespace mfpemu {

class ConnectionPool : public httplib::TaskQueue {
  public:
    explicit ConnectionPool(std::size_t max_threads) : max_threads_(max_threads) {}
    ~ConnectionPool() override;

    void enqueue(std::function<void()> fn) override;
    // Runs what is queued, then joins every thread.
    void shutdown() override;

  private:
    void work();

    const std::size_t max_threads_;
    Mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_ MFPEMU_GUARDED_BY(mutex_);
    std::vector<std::thread> threads_ MFPEMU_GUARDED_BY(mutex_);
    std::size_t idle_ MFPEMU_GUARDED_BY(mutex_) = 0;
    bool shut_down_ MFPEMU_GUARDED_BY(mutex_) = false;
};

}  // namespace mfpemu
