#include "platform/clock.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace tarnwick {

LocalTime local_time_now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    localtime_r(&now.tv_sec, &parts);
    return LocalTime{parts.tm_year + 1900,
                     parts.tm_mon + 1,
                     parts.tm_mday,
                     parts.tm_hour,
                     parts.tm_min,
                     parts.tm_sec,
                     static_cast<int>(now.tv_nsec / 1000000)};
}

std::uint64_t tick_count_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
           static_cast<std::uint64_t>(now.tv_nsec / 1000000);
}

void sleep_ms(unsigned int milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal handler may interrupt the sleep; sleep on for the rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

int current_thread_id() {
    // The id never changes for a thread, so ask the kernel only once.
    thread_local const int id = static_cast<int>(gettid());
    return id;
}

}  // namespace tarnwick
