#pragma once

// What ends mfpbox serve: Ctrl-C (SIGINT, taken from Interrupt), SIGTERM,
// the end of standard input when asked (a test that dies closes it), or a
// time limit when one is given.

#include <chrono>
#include <optional>
#include <string>

namespace mfpbox::serve {

class StopWatch {
  public:
    // Starts taking SIGTERM and the first SIGINT; a second SIGINT still ends
    // the process at once (exit 130), as in every mfpbox command.
    StopWatch(bool watch_stdin, std::optional<std::chrono::milliseconds> limit);
    ~StopWatch();
    StopWatch(const StopWatch&) = delete;
    StopWatch& operator=(const StopWatch&) = delete;

    // Blocks until one of them happens; says which ("SIGINT", "SIGTERM",
    // "standard input closed", "time limit").
    std::string wait();

  private:
    bool watch_stdin_;
    std::chrono::steady_clock::time_point deadline_;
    bool has_deadline_ = false;
};

}  // namespace mfpbox::serve
