#pragma once

// The end of a sync or watch asked for by a signal: once requested it stays
// requested, and its descriptor stays readable, so that every thread that
// waits on the device can poll it beside its own descriptor.

#include <atomic>

namespace mfpbox {

class StopSignal {
  public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Any thread; the first call's exit code is kept.
    void request(int exit_code);
    bool requested() const { return exit_code_.load() >= 0; }
    // The signal's exit code (130 for SIGINT, 143 for SIGTERM); -1 while
    // nothing was requested.
    int exit_code() const { return exit_code_.load(); }
    // Readable (POLLIN) once requested.
    int fd() const { return fd_; }
    // Whether any stop of this process was requested: its clients may have
    // given up on workers still inside an exchange, so the program ends
    // without destroying the static objects those read (quick_exit).
    static bool any_requested();

  private:
    int fd_ = -1;
    std::atomic<int> exit_code_{-1};
};

}  // namespace mfpbox
