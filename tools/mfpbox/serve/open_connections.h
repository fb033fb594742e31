#pragma once

// The connections mfpbox serve holds open, at most a bound of them. A
// connection waits (for its next request, or for the rest of one) until the
// access guard lets its request in; then it works until its answer is
// written. When a new connection comes and the bound is reached, the one that
// has waited longest is closed to make room: clients that send nothing, or
// send slowly, cannot keep the page out. Only when every connection is at
// work is the new one refused. A stop closes them all at once.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>

#include "base/mutex.h"

namespace mfpbox::serve {

class OpenConnections {
  public:
    explicit OpenConnections(std::size_t max) : max_(max) {}

    // Takes the socket in, waiting; false when stopping or every connection
    // is at work (the caller then closes it).
    bool admit(int sock) TARNWICK_EXCLUDES(mutex_);
    // Its request was let in: not closed to make room.
    void working(int sock) TARNWICK_EXCLUDES(mutex_);
    // Waits again, for its next request: the newest of the waiting.
    void waiting(int sock) TARNWICK_EXCLUDES(mutex_);
    // Out of the set; called before the socket is closed, so that a number
    // reused by a later connection is never shut down by mistake.
    void release(int sock) TARNWICK_EXCLUDES(mutex_);
    // Refuses every new connection and shuts down every open one: their
    // reads and writes end at once.
    void close_all() TARNWICK_EXCLUDES(mutex_);

    std::size_t count() const TARNWICK_EXCLUDES(mutex_);
    std::size_t max() const { return max_; }

  private:
    struct Entry {
        bool working = false;
        std::uint64_t since = 0;  // when it began to wait, by the order of events
    };
    // Shuts down the connection that has waited longest; false when none waits.
    bool make_room() TARNWICK_REQUIRES(mutex_);

    const std::size_t max_;
    mutable Mutex mutex_;
    std::map<int, Entry> open_ TARNWICK_GUARDED_BY(mutex_);
    std::uint64_t events_ TARNWICK_GUARDED_BY(mutex_) = 0;
    bool stopping_ TARNWICK_GUARDED_BY(mutex_) = false;
};

}  // namespace mfpbox::serve
