#pragma once

// Signals. SIGINT, SIGTERM, SIGHUP and SIGQUIT are blocked in every thread
// (install() runs before the library starts its workers, which inherit the
// mask) and taken by one thread of our own with sigwait, so no work happens
// in a signal handler.
//
// While a request runs (RequestScope), the first SIGINT makes fd()
// readable: the main loop then cancels the request and waits for its final
// result. A SIGINT outside a request, or a second one, ends the process at
// once with exit code 130; SIGTERM, SIGHUP and SIGQUIT end it at once by
// that signal, unless a command installed a handler of its own for it
// (which is then called from the waiting thread). Either way the terminal's settings are restored
// first (a no-echo password prompt may be open) and the partial files removed.

#include <termios.h>

#include <atomic>
#include <string>

namespace mfpbox {

class Interrupt {
  public:
    // Blocks the signals and starts the waiting thread. Call once, first in main.
    static void install();

    // Readable once a SIGINT arrived during the current request.
    static int fd();
    // Clears the readable state.
    static void consume();

    // Marks the time a request runs; the first SIGINT is then handed to fd().
    class RequestScope {
      public:
        RequestScope();
        ~RequestScope();
        RequestScope(const RequestScope&) = delete;
        RequestScope& operator=(const RequestScope&) = delete;
    };

    // The terminal settings to put back before exiting on a signal (a
    // no-echo password prompt is open); clear_terminal() when it has closed.
    static void save_terminal(int fd, const termios& settings);
    static void clear_terminal();

    // The directory of files being received, removed before exiting on a
    // signal; "" when there is none.
    static void set_partial_dir(const std::string& dir);
};

}  // namespace mfpbox
