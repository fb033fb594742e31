// Compiled by analysis_test.sh once per case (-DCASE=name): each case either
// compiles cleanly under -Wthread-safety -Werror or must be rejected.
#include <chrono>
#include <condition_variable>

#include "platform/mutex.h"
#include "platform/thread_annotations.h"
#include "tarnwick/lock_object.h"

namespace {

class Counter {
  public:
    // Accepted: the member is used under a guard.
    int next() {
        tarnwick::LockGuard guard(lock_);
        return ++value_;
    }
    // Accepted: the caller holds the lock.
    int peek() REQUIRES(lock_) { return value_; }
    int peek_locked() {
        tarnwick::LockGuard guard(lock_);
        return peek();
    }
    // Accepted: taken and released by hand on every path.
    void reset() {
        lock_.lock();
        value_ = 0;
        lock_.release();
    }

#if defined(CASE_UNGUARDED_READ)
    int unguarded_read() { return value_; }
#elif defined(CASE_UNGUARDED_WRITE)
    void unguarded_write() { value_ = 1; }
#elif defined(CASE_REQUIRES_WITHOUT_LOCK)
    int peek_unlocked() { return peek(); }
#elif defined(CASE_LOCK_NOT_RELEASED)
    void leave_locked() { lock_.lock(); }
#elif defined(CASE_EXCLUDED_LOCK_HELD)
    void take_twice() {
        tarnwick::LockGuard guard(lock_);
        next_unlocked_only();
    }
#endif

  private:
    void next_unlocked_only() EXCLUDES(lock_) {}

    tarnwick::LockObject lock_;
    int value_ GUARDED_BY(lock_) = 0;
};

// The same rules for the annotated std::mutex, with a condition variable.
class Flag {
  public:
    void set() {
        {
            tarnwick::MutexLock lock(mutex_);
            set_ = true;
        }
        cv_.notify_all();
    }
    // Accepted: the predicate declares that it runs under the lock.
    bool wait_set() {
        tarnwick::MutexLock lock(mutex_);
        return lock.wait_for(cv_, std::chrono::seconds(1),
                             [this]() REQUIRES(mutex_) { return set_; });
    }

#if defined(CASE_MUTEX_UNGUARDED_READ)
    bool unguarded() { return set_; }
#elif defined(CASE_MUTEX_PREDICATE_UNMARKED)
    void wait_unmarked() {
        tarnwick::MutexLock lock(mutex_);
        lock.wait(cv_, [this] { return set_; });
    }
#endif

  private:
    tarnwick::Mutex mutex_;
    std::condition_variable cv_;
    bool set_ GUARDED_BY(mutex_) = false;
};

}  // namespace

int main() {
    Flag flag;
    flag.set();
    if (!flag.wait_set()) return 1;
    Counter counter;
    counter.reset();
    return counter.next() + counter.peek_locked() == 2 ? 0 : 1;
}
