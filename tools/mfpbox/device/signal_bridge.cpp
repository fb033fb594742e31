/*
 * Carries signals from handlers to ordinary code: a thread polls the Interrupt descriptor, the
 * SIGTERM pipe and a quit descriptor, and turns what arrives into a stop request. The SIGTERM pipe
 * and handler belong to the process and are set up once, while each bridge has its own thread and
 * quit descriptor.
 */
#include "device/signal_bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "base/exit_code.h"
#include "device/stop_signal.h"

namespace mfpbox {

namespace {

int g_term_pipe[2] = {-1, -1};
// The pipe's writing end for the handler: atomic, since the handler may run
// on any thread (lock-free, so safe in a handler).
std::atomic<int> g_term_writer{-1};

// errno is put back because the handler may interrupt code about to read it. The pipe does not
// block: when it is full the byte is lost, but those waiting already wake the thread.
void on_sigterm(int) {
    const int saved = errno;
    const char byte = 1;
    ssize_t ignored = write(g_term_writer.load(), &byte, 1);
    (void)ignored;
    errno = saved;
}

void install_sigterm() {
    if (g_term_pipe[0] >= 0) return;
    if (pipe2(g_term_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    // Stored before the handler is installed, or an early SIGTERM would write to descriptor -1.
    g_term_writer.store(g_term_pipe[1]);
    struct sigaction action {};
    action.sa_handler = on_sigterm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

SignalBridge::SignalBridge(StopSignal& stop, Signals signals) : stop_(stop) {
    if (signals == Signals::INT_AND_TERM) {
        install_sigterm();
        scope_.emplace();
    }
    quit_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (quit_fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    // Started last, since watch uses quit_fd_ at once.
    thread_ = std::thread([this] { watch(); });
}

SignalBridge::~SignalBridge() {
    const std::uint64_t one = 1;
    ssize_t ignored = write(quit_fd_, &one, sizeof one);
    (void)ignored;
    // Joined before the close, so the thread never polls a closed or reused descriptor.
    thread_.join();
    close(quit_fd_);
}

void SignalBridge::watch() {
    for (;;) {
        pollfd fds[3] = {
            {quit_fd_, POLLIN, 0}, {Interrupt::fd(), POLLIN, 0}, {g_term_pipe[0], POLLIN, 0}};
        // Without a SIGTERM pipe the third entry is left out and its revents stays 0.
        if (poll(fds, g_term_pipe[0] >= 0 ? 3 : 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) return;
        if ((fds[1].revents & POLLIN) != 0) {
            Interrupt::consume();
            stop_.request(EXIT_INTERRUPTED);
        }
        if ((fds[2].revents & POLLIN) != 0) {
            char byte = 0;
            // Empties the pipe, so several SIGTERMs make one request.
            while (read(g_term_pipe[0], &byte, 1) == 1) {
            }
            stop_.request(EXIT_TERMINATED);
        }
    }
}

}  // namespace mfpbox
