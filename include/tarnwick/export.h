#pragma once

// Marks the classes and functions that libtarnwick.so exports; everything
// else is hidden (-fvisibility=hidden).
#if defined(TARNWICK_BUILDING)
#define TARNWICK_API __attribute__((visibility("default")))
#else
#define TARNWICK_API
#endif

// Marks a class nested in an exported class that stays private to the
// library (an implementation object): without it, its members would be
// exported along with the enclosing class.
#define TARNWICK_HIDDEN __attribute__((visibility("hidden")))
