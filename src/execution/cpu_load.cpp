#include "execution/cpu_load.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace tarnwick::cpu_load {

namespace {

std::atomic<long long> next_check_ns{0};
std::atomic<bool> last_busy{false};
std::atomic<int> forced{-1};

long long now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The runnable threads of the machine, from the fourth field of
// /proc/loadavg ("0.50 0.40 0.30 3/912 12345"); -1 when it cannot be read.
long runnable_threads() {
    const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return -1;
    text[n] = '\0';
    const char* field = text;
    for (int i = 0; i < 3 && field != nullptr; ++i) {
        field = std::strchr(field, ' ');
        if (field != nullptr) ++field;
    }
    if (field == nullptr) return -1;
    char* end = nullptr;
    const long running = std::strtol(field, &end, 10);
    return end != field && *end == '/' ? running : -1;
}

bool measure() {
    static const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    const long running = runnable_threads();
    // The caller runs too: it is one of those counted.
    return running >= 0 && cpus > 0 && running - 1 >= cpus;
}

}  // namespace

bool busy() {
    const int f = forced.load(std::memory_order_relaxed);
    if (f >= 0) return f != 0;
    const long long now = now_ns();
    long long due = next_check_ns.load(std::memory_order_relaxed);
    // One thread looks again when the answer is old; the others keep it.
    if (now >= due &&
        next_check_ns.compare_exchange_strong(
            due, now + static_cast<long long>(kCheckMsec) * 1000000, std::memory_order_relaxed)) {
        last_busy.store(measure(), std::memory_order_relaxed);
    }
    return last_busy.load(std::memory_order_relaxed);
}

void set_busy_for_test(int busy) { forced.store(busy < 0 ? -1 : (busy ? 1 : 0)); }

}  // namespace tarnwick::cpu_load
