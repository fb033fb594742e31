#pragma once

// The progress line of a download on a terminal: a spinner while the device
// prepares the job, then a bar with percent, bytes, speed and time left in
// fixed-width fields, cut to the terminal's width. Redrawn at most ten times
// a second; draws nothing when disabled (standard error is not a terminal,
// or -q).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "term/transfer_meter.h"

namespace mfpbox {

// What one progress line shows.
struct ProgressState {
    std::string label;  // "report page 1"
    std::uint64_t received = 0;
    std::uint64_t total = 0;     // 0: unknown
    std::optional<double> rate;  // bytes per second
    std::optional<double> seconds_left;
};

// The line for state, at most columns - 1 wide (the last column would wrap).
std::string progress_line(const ProgressState& state, std::size_t columns);

class Progress {
  public:
    using Clock = std::chrono::steady_clock;

    explicit Progress(bool enabled) : enabled_(enabled) {}
    ~Progress() { finish(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    bool enabled() const { return enabled_; }
    // Starts a new transfer, named by label ("report page 1").
    void start(const std::string& label);
    // The device still prepares the file; also called to turn the spinner.
    void waiting();
    // Bytes received so far of total (0: unknown).
    void receiving(std::uint64_t received, std::uint64_t total);
    // Draws the last state, if any, and ends the line.
    void finish();

    // "1.5 KiB", "2.0 MiB": exposed for the tests of the format.
    static std::string bytes_text(double bytes);

  private:
    bool due();
    void draw(const std::string& line);

    bool enabled_;
    bool active_ = false;
    bool dirty_ = false;  // the last state was not drawn (throttled)
    ProgressState state_;
    std::string last_line_;
    unsigned spin_ = 0;
    TransferMeter meter_;
    Clock::time_point last_draw_;
    bool drawn_once_ = false;
    bool receiving_started_ = false;  // the spinner has given way to the bar
};

}  // namespace mfpbox
