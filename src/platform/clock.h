#pragma once

#include <cstdint>

namespace tarnwick {

// Wall-clock time in the local time zone, to the millisecond.
struct LocalTime {
    int year;         // e.g. 2024
    int month;        // 1-12
    int day;          // 1-31
    int hour;         // 0-23
    int minute;       // 0-59
    int second;       // 0-60 (leap second)
    int millisecond;  // 0-999
};

// The current local time.
LocalTime local_time_now();

// Milliseconds on a monotonic clock since an arbitrary start; for measuring
// intervals, never for the time of day.
std::uint64_t tick_count_ms();

// Blocks the calling thread for at least the given number of milliseconds.
void sleep_ms(unsigned int milliseconds);

// The operating system's numeric id of the calling thread (gettid).
int current_thread_id();

}  // namespace tarnwick
