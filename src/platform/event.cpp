#include "platform/event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/clock.h"

namespace tarnwick {

namespace {

// Milliseconds left until the deadline, for poll(); -1 means no limit.
int remaining(int timeout_ms, std::uint64_t start) {
    if (timeout_ms < 0) {
        return -1;
    }
    const std::uint64_t elapsed = tick_count_ms() - start;
    return elapsed >= static_cast<std::uint64_t>(timeout_ms)
               ? 0
               : static_cast<int>(static_cast<std::uint64_t>(timeout_ms) - elapsed);
}

}  // namespace

Event::Event() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (fd_ < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

Event::~Event() { close(fd_); }

void Event::set() {
    const std::uint64_t one = 1;
    // EAGAIN only when the counter is at its maximum: it is signalled anyway.
    while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void Event::reset() { try_consume(); }

bool Event::try_consume() {
    std::uint64_t value = 0;
    for (;;) {
        // Reading resets the counter to zero: the whole signal is consumed.
        if (read(fd_, &value, sizeof value) == static_cast<ssize_t>(sizeof value)) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

bool Event::wait(int timeout_ms) {
    const std::uint64_t start = tick_count_ms();
    for (;;) {
        if (try_consume()) {
            return true;
        }
        const int left = remaining(timeout_ms, start);
        if (left == 0) {
            return false;
        }
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, left) < 0 && errno != EINTR) {
            return false;
        }
    }
}

Event::WaitResult Event::wait_first(Event& first, Event& second, int timeout_ms) {
    const std::uint64_t start = tick_count_ms();
    for (;;) {
        // One poll tells which are signalled, so only a signalled event is
        // read: a worker's wait for work costs a poll and one read.
        pollfd p[2] = {{first.fd_, POLLIN, 0}, {second.fd_, POLLIN, 0}};
        const int ready = poll(p, 2, remaining(timeout_ms, start));
        if (ready < 0 && errno != EINTR) {
            return WaitResult::TIMEOUT;
        }
        // Tested in this order, so `first` wins a tie.
        if ((p[0].revents & POLLIN) != 0 && first.try_consume()) {
            return WaitResult::FIRST;
        }
        if ((p[1].revents & POLLIN) != 0 && second.try_consume()) {
            return WaitResult::SECOND;
        }
        if (ready == 0 && remaining(timeout_ms, start) == 0) {
            return WaitResult::TIMEOUT;
        }
    }
}

}  // namespace tarnwick
