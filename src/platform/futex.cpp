#include "platform/futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace tarnwick::futex {

namespace {

// The word's address as the kernel takes it: std::atomic<uint32_t> is a
// plain 32-bit word on Linux.
std::uint32_t* address(const std::atomic<std::uint32_t>& word) {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    return const_cast<std::uint32_t*>(reinterpret_cast<const std::uint32_t*>(&word));
}

}  // namespace

void wait(const std::atomic<std::uint32_t>& word, std::uint32_t expected, long long timeout_ns) {
    timespec relative{};
    timespec* limit = nullptr;
    if (timeout_ns >= 0) {
        relative.tv_sec = static_cast<time_t>(timeout_ns / 1000000000);
        relative.tv_nsec = static_cast<long>(timeout_ns % 1000000000);
        limit = &relative;
    }
    // EAGAIN (the word changed), EINTR and ETIMEDOUT all return to the
    // caller, which looks at the word again.
    syscall(SYS_futex, address(word), FUTEX_WAIT_PRIVATE, expected, limit, nullptr, 0);
}

void wake_all(const std::atomic<std::uint32_t>& word) {
    syscall(SYS_futex, address(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace tarnwick::futex
