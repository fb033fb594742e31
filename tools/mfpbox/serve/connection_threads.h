#pragma once

// The web server's threads: one per open connection, made when a connection
// comes and no thread is idle, up to a bound, and kept for the next ones.
// cpp-httplib's own pool has a fixed few threads, so that a few slow clients
// would hold all of them while the page's requests wait in its queue.

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "base/mutex.h"

namespace mfpbox::serve {

class ConnectionThreads : public httplib::TaskQueue {
  public:
    explicit ConnectionThreads(std::size_t max_threads) : max_threads_(max_threads) {}
    ~ConnectionThreads() override;
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;

    void enqueue(std::function<void()> fn) override TARNWICK_EXCLUDES(mutex_);
    // Runs what is queued, then joins every thread.
    void shutdown() override TARNWICK_EXCLUDES(mutex_);

  private:
    void work() TARNWICK_EXCLUDES(mutex_);

    const std::size_t max_threads_;
    Mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_ TARNWICK_GUARDED_BY(mutex_);
    std::vector<std::thread> threads_ TARNWICK_GUARDED_BY(mutex_);
    std::size_t idle_ TARNWICK_GUARDED_BY(mutex_) = 0;
    bool shut_down_ TARNWICK_GUARDED_BY(mutex_) = false;
};

}  // namespace mfpbox::serve
