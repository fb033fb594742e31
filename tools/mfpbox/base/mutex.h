#pragma once

// The tool's lock, annotated for clang's thread-safety analysis
// (-Wthread-safety): std::mutex carries no annotations, so the members it
// guards would go unchecked. The annotation macros are the library's
// (empty outside clang).

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "tarnwick/thread_annotations.h"

namespace mfpbox {

class TARNWICK_CAPABILITY("mutex") Mutex {
  public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

  private:
    friend class Lock;
    std::mutex mutex_;
};

// Holds a Mutex for its scope; waits release it and take it again. A wait's
// predicate that reads guarded members is a lambda marked TARNWICK_REQUIRES.
class TARNWICK_SCOPED_CAPABILITY Lock {
  public:
    // The analysis cannot see into std::unique_lock: taken on trust.
    explicit Lock(Mutex& mutex) TARNWICK_ACQUIRE(mutex) TARNWICK_NO_THREAD_SAFETY_ANALYSIS
        : lock_(mutex.mutex_) {}
    ~Lock() TARNWICK_RELEASE() TARNWICK_NO_THREAD_SAFETY_ANALYSIS {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    template <class Predicate>
    void wait(std::condition_variable& cv, Predicate ready) {
        cv.wait(lock_, ready);
    }
    // False when the time ran out before `ready` held.
    template <class Rep, class Period, class Predicate>
    bool wait_for(std::condition_variable& cv, const std::chrono::duration<Rep, Period>& timeout,
                  Predicate ready) {
        return cv.wait_for(lock_, timeout, ready);
    }

  private:
    std::unique_lock<std::mutex> lock_;
};

}  // namespace mfpbox
