#include "term/interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

namespace mfpbox {

namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

int g_event_fd = -1;
std::atomic<int> g_requests{0};
std::atomic<int> g_pending{0};  // SIGINTs handed to the main loop, not yet consumed

std::mutex g_state_mutex;
bool g_has_terminal = false;  // guarded by g_state_mutex
int g_terminal_fd = -1;       // guarded by g_state_mutex
termios g_terminal{};         // guarded by g_state_mutex
std::string g_partial_dir;    // guarded by g_state_mutex

// Puts the terminal back and removes the partial files; the process ends next.
void clean_up() {
    std::lock_guard<std::mutex> lock(g_state_mutex);
    if (g_has_terminal) tcsetattr(g_terminal_fd, TCSANOW, &g_terminal);
    if (!g_partial_dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(g_partial_dir, ignored);
    }
}

[[noreturn]] void exit_interrupted() {
    clean_up();
    static const char kLine[] = "\nmfpbox: interrupted\n";
    ssize_t ignored = write(STDERR_FILENO, kLine, sizeof kLine - 1);
    (void)ignored;
    std::_Exit(130);
}

// Ends the process by sig itself, so that its parent sees what ended it.
[[noreturn]] void die_of(int sig) {
    clean_up();
    signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
    std::_Exit(128 + sig);
}

// A command that stops on a signal of its own accord (serve and watch on
// SIGTERM) installs a handler for it; the signal, taken here, goes to that
// handler (which only notes it) instead of ending the process.
bool forwarded(int sig) {
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) != 0) return false;
    if ((current.sa_flags & SA_SIGINFO) != 0) {
        if (current.sa_sigaction == nullptr) return false;
        current.sa_sigaction(sig, nullptr, nullptr);
        return true;
    }
    if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN) return false;
    current.sa_handler(sig);
    return true;
}

void wait_for_signals(sigset_t set) {
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        if (sig != SIGINT && forwarded(sig)) continue;
        if (sig != SIGINT) die_of(sig);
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
    for (int sig : kSignals) sigaddset(&set, sig);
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
    std::lock_guard<std::mutex> lock(g_state_mutex);
    g_has_terminal = true;
    g_terminal_fd = fd;
    g_terminal = settings;
}

void Interrupt::clear_terminal() {
    std::lock_guard<std::mutex> lock(g_state_mutex);
    g_has_terminal = false;
}

void Interrupt::set_partial_dir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_state_mutex);
    g_partial_dir = dir;
}

}  // namespace mfpbox
