#pragma once

#include <mutex>

#include "tarnwick/export.h"
#include "tarnwick/thread_annotations.h"

namespace tarnwick {

// A re-entrant lock: the thread that holds it may take it again, and must then
// release it as often as it took it. Not copyable.
//
// Under clang the lock is a capability: members marked
// TARNWICK_GUARDED_BY(lock) are checked to be used under it. The analysis
// knows no re-entrance, so it reports a second take of a lock already held.
class TARNWICK_CAPABILITY("mutex") TARNWICK_API LockObject {
  public:
    LockObject() = default;
    LockObject(const LockObject&) = delete;
    LockObject& operator=(const LockObject&) = delete;

    // Takes the lock, waiting as long as needed. (The analysis cannot see
    // into the standard mutex, so these two are taken on trust.)
    void lock() TARNWICK_ACQUIRE() TARNWICK_NO_THREAD_SAFETY_ANALYSIS { mutex_.lock(); }
    // Releases the lock once.
    void release() TARNWICK_RELEASE() TARNWICK_NO_THREAD_SAFETY_ANALYSIS { mutex_.unlock(); }

  private:
    std::recursive_mutex mutex_;
};

// Holds a LockObject for the lifetime of the guard, so that every way out of a
// scope releases it.
class TARNWICK_SCOPED_CAPABILITY LockGuard {
  public:
    explicit LockGuard(LockObject& lock) TARNWICK_ACQUIRE(lock) : lock_(lock) { lock_.lock(); }
    ~LockGuard() TARNWICK_RELEASE() { lock_.release(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

  private:
    LockObject& lock_;
};

}  // namespace tarnwick
