#pragma once

// The speed of a transfer over the last few seconds (a sliding window of
// samples), and the time it still needs at that speed. Neither is known
// before half a second of data: the first blocks of a page arrive in one
// burst and would show an absurd speed.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace mfpbox {

class TransferMeter {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds kMinSpan{500};
    static constexpr std::chrono::milliseconds kWindow{3000};

    // received bytes so far, at time now (samples in time order).
    void add(Clock::time_point now, std::uint64_t received);
    // Bytes per second over the window; nothing before kMinSpan of data.
    std::optional<double> rate() const;
    // Seconds until total at rate(); nothing while the rate is unknown or 0.
    std::optional<double> seconds_left(std::uint64_t total) const;
    void reset() { samples_.clear(); }

  private:
    std::deque<std::pair<Clock::time_point, std::uint64_t>> samples_;
};

}  // namespace mfpbox
