#pragma once

// The progress line of a download on a terminal: a spinner while the device
// prepares the job, then a bar with bytes, percent, rate and time left.
// Redrawn at most ten times a second; draws nothing when disabled (standard
// error is not a terminal, or -q).

#include <chrono>
#include <cstdint>
#include <string>

namespace mfpbox {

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
    std::string label_;
    std::string last_line_;
    unsigned spin_ = 0;
    Clock::time_point started_;
    Clock::time_point last_draw_;
    bool drawn_once_ = false;
    bool receiving_started_ = false;  // the spinner has given way to the bar
};

}  // namespace mfpbox
