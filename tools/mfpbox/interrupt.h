#pragma once

// Ctrl-C handling. SIGINT is blocked in every thread (install() runs before
// the library starts its workers, which inherit the mask) and taken by one
// thread of our own with sigwait, so no work happens in a signal handler.
//
// While a request runs (RequestScope), the first SIGINT makes fd() readable:
// the main loop then cancels the request and waits for its final result. A
// SIGINT outside a request, or a second one, restores the terminal and ends
// the process at once with exit code 130.

#include <termios.h>
#include <atomic>

namespace mfpbox {

class Interrupt {
  public:
    // Blocks SIGINT and starts the waiting thread. Call once, first in main.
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

    // The terminal settings to put back before exiting on SIGINT (a no-echo
    // password prompt is open); clear_terminal() when it has closed.
    static void save_terminal(int fd, const termios& settings);
    static void clear_terminal();
};

}  // namespace mfpbox
