/*
 * Gives each TARNWICK_ thread-safety macro an unprefixed alias that passes its arguments on
 * unchanged, so the included header alone decides what an annotation expands to.
 */
#pragma once

// The thread-safety attributes under short names for the library's own code
// (see tarnwick/thread_annotations.h; checked when clang builds).
#include "tarnwick/thread_annotations.h"

#define CAPABILITY(x) TARNWICK_CAPABILITY(x)
#define SCOPED_CAPABILITY TARNWICK_SCOPED_CAPABILITY
#define GUARDED_BY(x) TARNWICK_GUARDED_BY(x)
#define PT_GUARDED_BY(x) TARNWICK_PT_GUARDED_BY(x)
// The variadic aliases forward a whole list, so one annotation can name several locks: REQUIRES(a,
// b) becomes TARNWICK_REQUIRES(a, b).
#define ACQUIRED_BEFORE(...) TARNWICK_ACQUIRED_BEFORE(__VA_ARGS__)
#define ACQUIRED_AFTER(...) TARNWICK_ACQUIRED_AFTER(__VA_ARGS__)
#define REQUIRES(...) TARNWICK_REQUIRES(__VA_ARGS__)
#define ACQUIRE(...) TARNWICK_ACQUIRE(__VA_ARGS__)
#define RELEASE(...) TARNWICK_RELEASE(__VA_ARGS__)
#define TRY_ACQUIRE(...) TARNWICK_TRY_ACQUIRE(__VA_ARGS__)
#define EXCLUDES(...) TARNWICK_EXCLUDES(__VA_ARGS__)
#define ASSERT_CAPABILITY(x) TARNWICK_ASSERT_CAPABILITY(x)
#define RETURN_CAPABILITY(x) TARNWICK_RETURN_CAPABILITY(x)
#define NO_THREAD_SAFETY_ANALYSIS TARNWICK_NO_THREAD_SAFETY_ANALYSIS
