#pragma once

// Marks the classes and functions that libtarnwick.so exports; everything
// else is hidden (-fvisibility=hidden).
#if defined(TARNWICK_BUILDING)
#define TARNWICK_API __attribute__((visibility("default")))
#else
#define TARNWICK_API
#endif
