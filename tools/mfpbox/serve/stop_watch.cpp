#include "serve/stop_watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "term/interrupt.h"

namespace mfpbox::serve {

namespace {

// Atomic: the handler runs on Interrupt's waiting thread (the signal is
// blocked everywhere and taken there), or as a real handler.
std::atomic<int> g_term_fd{-1};

// Only an async-signal-safe write: the main loop does the rest.
void on_sigterm(int) {
    const std::uint64_t one = 1;
    const int saved = errno;
    ssize_t ignored = write(g_term_fd.load(), &one, sizeof one);
    (void)ignored;
    errno = saved;
}

// The first SIGINT goes to Interrupt::fd() while a request scope is open;
// the whole serve is one such request.
Interrupt::RequestScope* g_scope = nullptr;

}  // namespace

StopWatch::StopWatch(bool watch_stdin, std::optional<std::chrono::milliseconds> limit)
    : watch_stdin_(watch_stdin) {
    if (limit) {
        has_deadline_ = true;
        deadline_ = std::chrono::steady_clock::now() + *limit;
    }
    if (g_term_fd.load() < 0) g_term_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (g_term_fd.load() < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    struct sigaction action {};
    action.sa_handler = on_sigterm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    g_scope = new Interrupt::RequestScope();
}

StopWatch::~StopWatch() {
    delete g_scope;
    g_scope = nullptr;
    signal(SIGTERM, SIG_DFL);
    // The descriptor stays open for the process's life: the waiting thread
    // may still be writing a late SIGTERM to it.
}

std::string StopWatch::wait() {
    for (;;) {
        pollfd fds[3] = {{Interrupt::fd(), POLLIN, 0},
                         {g_term_fd.load(), POLLIN, 0},
                         {watch_stdin_ ? STDIN_FILENO : -1, POLLIN, 0}};
        int timeout = -1;
        if (has_deadline_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline_ - std::chrono::steady_clock::now());
            if (left.count() <= 0) return "time limit";
            timeout = static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30));
        }
        const int n = poll(fds, 3, timeout);
        if (n < 0 && errno != EINTR) return "poll failed";
        if (n <= 0) continue;
        if ((fds[0].revents & POLLIN) != 0) {
            Interrupt::consume();
            return "SIGINT";
        }
        if ((fds[1].revents & POLLIN) != 0) return "SIGTERM";
        if (fds[2].revents != 0) {
            char buffer[256];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
                return "standard input closed";
            }
        }
    }
}

}  // namespace mfpbox::serve
