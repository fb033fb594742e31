#include "term/transfer_meter.h"

namespace mfpbox {

void TransferMeter::add(Clock::time_point now, std::uint64_t received) {
    samples_.emplace_back(now, received);
    // The oldest sample kept is the last one at least kWindow old, so the
    // window always spans kWindow once the transfer is that long.
    while (samples_.size() > 2 && now - samples_[1].first >= kWindow) samples_.pop_front();
}

std::optional<double> TransferMeter::rate() const {
    if (samples_.size() < 2) return std::nullopt;
    const auto span = samples_.back().first - samples_.front().first;
    if (span < kMinSpan) return std::nullopt;
    const double seconds = std::chrono::duration<double>(span).count();
    return static_cast<double>(samples_.back().second - samples_.front().second) / seconds;
}

std::optional<double> TransferMeter::seconds_left(std::uint64_t total) const {
    const std::optional<double> speed = rate();
    if (!speed || *speed <= 0 || samples_.empty() || samples_.back().second >= total) {
        return std::nullopt;
    }
    return static_cast<double>(total - samples_.back().second) / *speed;
}

}  // namespace mfpbox
