// Compiled by analysis_test.sh once per case (-DCASE=name): each case either
// compiles cleanly under -Wthread-safety -Werror or must be rejected.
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

}  // namespace

int main() {
    Counter counter;
    counter.reset();
    return counter.next() + counter.peek_locked() == 2 ? 0 : 1;
}
