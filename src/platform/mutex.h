#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/cpu_pause.h"
#include "platform/thread_annotations.h"

namespace tarnwick {

// std::mutex as a capability clang's analysis knows: the standard library's
// own mutex carries no annotations, so members guarded by one go unchecked.
// The library's critical sections are short, and the thread that finds a
// lock taken has often just been signalled by its holder, which is about to
// let go: a moment's spin takes the lock without the futex sleep and wake
// of both threads.
template <typename Lockable>
void lock_after_spinning(Lockable& lockable) {
    constexpr int kTries = 128;
    for (int i = 0; i < kTries; ++i) {
        if (lockable.try_lock()) return;
        cpu_pause();
    }
    lockable.lock();
}

class CAPABILITY("mutex") Mutex {
  public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Taken on trust: the analysis cannot see into std::mutex.
    void lock() ACQUIRE() NO_THREAD_SAFETY_ANALYSIS { lock_after_spinning(mutex_); }
    void unlock() RELEASE() NO_THREAD_SAFETY_ANALYSIS { mutex_.unlock(); }

  private:
    friend class MutexLock;
    std::mutex mutex_;
};

// Holds a Mutex for its scope, and waits on a condition variable with it:
// the mutex is released while waiting and held again when a wait returns.
// A predicate that reads guarded members is a lambda marked REQUIRES(mutex).
class SCOPED_CAPABILITY MutexLock {
  public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) NO_THREAD_SAFETY_ANALYSIS
        : lock_(mutex.mutex_, std::defer_lock) {
        lock_after_spinning(lock_);
    }
    ~MutexLock() RELEASE() NO_THREAD_SAFETY_ANALYSIS {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    template <class Predicate>
    void wait(std::condition_variable& cv, Predicate ready) {
        cv.wait(lock_, ready);
    }
    // False when the time ran out before the predicate held.
    template <class Rep, class Period, class Predicate>
    bool wait_for(std::condition_variable& cv, const std::chrono::duration<Rep, Period>& timeout,
                  Predicate ready) {
        return cv.wait_for(lock_, timeout, ready);
    }

  private:
    std::unique_lock<std::mutex> lock_;
};

}  // namespace tarnwick
