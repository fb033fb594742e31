#pragma once

// Turns SIGINT (through mfpbox's Interrupt) and SIGTERM into a StopSignal:
// SIGINT stops with 130, SIGTERM with 143 (which watch, as a service's
// normal stop, ends with 0). The SIGTERM handler only writes one byte to a
// pipe; a thread of the bridge reads it and the Interrupt descriptor, so no
// work happens in a handler.
// A second SIGINT still ends the process at once (Interrupt's rule).

#include <optional>
#include <thread>

#include "term/interrupt.h"

namespace mfpbox {

class StopSignal;

class SignalBridge {
  public:
    // What the bridge takes. sync and watch take both signals for their
    // whole run; a command takes SIGINT only while a request runs (its own
    // Interrupt::RequestScope), and SIGTERM ends it at once.
    enum class Signals { INT_AND_TERM, INT_IN_REQUESTS };

    explicit SignalBridge(StopSignal& stop, Signals signals = Signals::INT_AND_TERM);
    ~SignalBridge();
    SignalBridge(const SignalBridge&) = delete;
    SignalBridge& operator=(const SignalBridge&) = delete;

  private:
    void watch();

    StopSignal& stop_;
    std::optional<Interrupt::RequestScope> scope_;
    int quit_fd_ = -1;
    std::thread thread_;
};

}  // namespace mfpbox
