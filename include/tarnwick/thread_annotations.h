#pragma once

// Clang's thread-safety attributes (-Wthread-safety): which lock guards which
// member, which functions take, release or need a lock. Under clang the
// compiler checks them; elsewhere the macros are empty. Prefixed, since this
// header is installed with LockObject, which uses them.
#if defined(__clang__)
#define TARNWICK_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TARNWICK_THREAD_ANNOTATION(x)
#endif

// A type whose objects are locks.
#define TARNWICK_CAPABILITY(x) TARNWICK_THREAD_ANNOTATION(capability(x))
// A type whose objects hold a lock from construction to destruction.
#define TARNWICK_SCOPED_CAPABILITY TARNWICK_THREAD_ANNOTATION(scoped_lockable)
// A member read and written only under the lock x.
#define TARNWICK_GUARDED_BY(x) TARNWICK_THREAD_ANNOTATION(guarded_by(x))
// A pointer member whose target is read and written only under the lock x.
#define TARNWICK_PT_GUARDED_BY(x) TARNWICK_THREAD_ANNOTATION(pt_guarded_by(x))
// Lock order: this lock is taken before (after) the ones named.
#define TARNWICK_ACQUIRED_BEFORE(...) TARNWICK_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define TARNWICK_ACQUIRED_AFTER(...) TARNWICK_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
// The caller holds the locks named when it calls the function.
#define TARNWICK_REQUIRES(...) TARNWICK_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// The function takes (releases) the locks named, or the object's own lock.
#define TARNWICK_ACQUIRE(...) TARNWICK_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define TARNWICK_RELEASE(...) TARNWICK_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// The function takes the lock when it returns the given value.
#define TARNWICK_TRY_ACQUIRE(...) TARNWICK_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// The caller must not hold the locks named (the function takes them itself).
#define TARNWICK_EXCLUDES(...) TARNWICK_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// The function checks at run time that the calling thread holds the lock.
#define TARNWICK_ASSERT_CAPABILITY(x) TARNWICK_THREAD_ANNOTATION(assert_capability(x))
// The function returns a reference to the lock x.
#define TARNWICK_RETURN_CAPABILITY(x) TARNWICK_THREAD_ANNOTATION(lock_returned(x))
// Turns the analysis off for one function: for lock wrappers over primitives
// the analysis cannot see into, and for a pattern it cannot follow (say why).
#define TARNWICK_NO_THREAD_SAFETY_ANALYSIS TARNWICK_THREAD_ANNOTATION(no_thread_safety_analysis)
