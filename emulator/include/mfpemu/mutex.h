#pragma once

// The emulator's locks, annotated for clang's thread-safety analysis
// (-Wthread-safety): std::mutex carries no annotations, so members it guards
// would go unchecked. Elsewhere the attributes are empty.

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define MFPEMU_LOCK_ATTRIBUTE(x) __attribute__((x))
#else
#define MFPEMU_LOCK_ATTRIBUTE(x)
#endif

#define MFPEMU_GUARDED_BY(x) MFPEMU_LOCK_ATTRIBUTE(guarded_by(x))
#define MFPEMU_PT_GUARDED_BY(x) MFPEMU_LOCK_ATTRIBUTE(pt_guarded_by(x))
#define MFPEMU_REQUIRES(...) MFPEMU_LOCK_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define MFPEMU_EXCLUDES(...) MFPEMU_LOCK_ATTRIBUTE(locks_excluded(__VA_ARGS__))

namespace mfpemu {

class MFPEMU_LOCK_ATTRIBUTE(capability("mutex")) Mutex {
  public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

  private:
    friend class Lock;
    std::mutex mutex_;
};

// Holds a Mutex for its scope; waits release it and take it again. A wait's
// predicate that reads guarded members is a lambda marked MFPEMU_REQUIRES.
class MFPEMU_LOCK_ATTRIBUTE(scoped_lockable) Lock {
  public:
    // The analysis cannot see into std::unique_lock: taken on trust.
    explicit Lock(Mutex& mutex) MFPEMU_LOCK_ATTRIBUTE(acquire_capability(mutex))
        MFPEMU_LOCK_ATTRIBUTE(no_thread_safety_analysis)
        : lock_(mutex.mutex_) {}
    ~Lock() MFPEMU_LOCK_ATTRIBUTE(release_capability())
        MFPEMU_LOCK_ATTRIBUTE(no_thread_safety_analysis) {}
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

}  // namespace mfpemu
