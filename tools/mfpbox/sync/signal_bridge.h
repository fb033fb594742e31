#pragma once

// Turns SIGINT (through mfpbox's Interrupt) and SIGTERM into a StopSignal
// while a sync or watch runs: SIGINT stops with 130, SIGTERM with 143 (which
// watch, as a service's normal stop, ends with 0). The
// SIGTERM handler only writes one byte to a pipe; a thread of the bridge
// reads it and the Interrupt descriptor, so no work happens in a handler.
// A second SIGINT still ends the process at once (Interrupt's rule).

#include <thread>

#include "term/interrupt.h"

namespace mfpbox::sync {

class StopSignal;

class SignalBridge {
  public:
    explicit SignalBridge(StopSignal& stop);
    ~SignalBridge();
    SignalBridge(const SignalBridge&) = delete;
    SignalBridge& operator=(const SignalBridge&) = delete;

  private:
    void watch();

    StopSignal& stop_;
    Interrupt::RequestScope scope_;
    int quit_fd_ = -1;
    std::thread thread_;
};

}  // namespace mfpbox::sync
