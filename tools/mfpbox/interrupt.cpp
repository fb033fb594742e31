#include "interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace mfpbox {

namespace {

int g_event_fd = -1;
std::atomic<int> g_requests{0};
std::atomic<int> g_pending{0};  // SIGINTs handed to the main loop, not yet consumed

std::mutex g_terminal_mutex;
bool g_has_terminal = false;  // guarded by g_terminal_mutex
int g_terminal_fd = -1;       // guarded by g_terminal_mutex
termios g_terminal{};         // guarded by g_terminal_mutex

[[noreturn]] void exit_interrupted() {
    {
        std::lock_guard<std::mutex> lock(g_terminal_mutex);
        if (g_has_terminal) tcsetattr(g_terminal_fd, TCSANOW, &g_terminal);
    }
    static const char kLine[] = "\nmfpbox: interrupted\n";
    ssize_t ignored = write(STDERR_FILENO, kLine, sizeof kLine - 1);
    (void)ignored;
    std::_Exit(130);
}

void wait_for_signals(sigset_t set) {
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        if (g_requests.load() == 0 || g_pending.fetch_add(1) > 0) exit_interrupted();
        const std::uint64_t one = 1;
        ssize_t ignored = write(g_event_fd, &one, sizeof one);
        (void)ignored;
    }
}

}  // namespace

void Interrupt::install() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    if (int err = pthread_sigmask(SIG_BLOCK, &set, nullptr); err != 0) {
        throw std::system_error(err, std::generic_category(), "pthread_sigmask");
    }
    g_event_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (g_event_fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    // Lives as long as the process; exit does not wait for it.
    std::thread(wait_for_signals, set).detach();
}

int Interrupt::fd() { return g_event_fd; }

void Interrupt::consume() {
    std::uint64_t count = 0;
    ssize_t ignored = read(g_event_fd, &count, sizeof count);
    (void)ignored;
}

Interrupt::RequestScope::RequestScope() { g_requests.fetch_add(1); }
Interrupt::RequestScope::~RequestScope() { g_requests.fetch_sub(1); }

void Interrupt::save_terminal(int fd, const termios& settings) {
    std::lock_guard<std::mutex> lock(g_terminal_mutex);
    g_has_terminal = true;
    g_terminal_fd = fd;
    g_terminal = settings;
}

void Interrupt::clear_terminal() {
    std::lock_guard<std::mutex> lock(g_terminal_mutex);
    g_has_terminal = false;
}

}  // namespace mfpbox
