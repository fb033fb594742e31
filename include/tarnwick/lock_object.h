#pragma once

#include <mutex>

#include "tarnwick/export.h"

namespace tarnwick {

// A re-entrant lock: the thread that holds it may take it again, and must then
// release it as often as it took it. Not copyable.
class TARNWICK_API LockObject {
  public:
    LockObject() = default;
    LockObject(const LockObject&) = delete;
    LockObject& operator=(const LockObject&) = delete;

    // Takes the lock, waiting as long as needed.
    void lock() { mutex_.lock(); }
    // Releases the lock once.
    void release() { mutex_.unlock(); }

  private:
    std::recursive_mutex mutex_;
};

// Holds a LockObject for the lifetime of the guard, so that every way out of a
// scope releases it.
class LockGuard {
  public:
    explicit LockGuard(LockObject& lock) : lock_(lock) { lock_.lock(); }
    ~LockGuard() { lock_.release(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

  private:
    LockObject& lock_;
};

}  // namespace tarnwick
