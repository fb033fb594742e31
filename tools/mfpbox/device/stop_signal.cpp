#include "device/stop_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace mfpbox {

namespace {

std::atomic<bool> g_any_requested{false};

}  // namespace

bool StopSignal::any_requested() { return g_any_requested.load(); }

StopSignal::StopSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

StopSignal::~StopSignal() { close(fd_); }

void StopSignal::request(int exit_code) {
    int none = -1;
    if (!exit_code_.compare_exchange_strong(none, exit_code)) return;
    g_any_requested.store(true);
    // Never read back: the counter stays above zero, so the descriptor stays
    // readable for every poll that comes later.
    const std::uint64_t one = 1;
    ssize_t ignored = write(fd_, &one, sizeof one);
    (void)ignored;
}

}  // namespace mfpbox
