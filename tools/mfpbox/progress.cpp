#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace mfpbox {

namespace {

constexpr auto kMinRedraw = std::chrono::milliseconds(100);  // at most 10 redraws a second
constexpr int kBarWidth = 24;

std::string time_text(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

std::string Progress::bytes_text(double bytes) {
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    // Stops at the last unit, so larger values just show more digits in TiB. 1536 becomes "1.5
    // KiB", while plain bytes have no decimals.
    while (bytes >= 1024.0 && unit < 4) {
        bytes /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

void Progress::start(const std::string& label) {
    finish();
    label_ = label;
    active_ = true;
    dirty_ = false;
    drawn_once_ = false;
    receiving_started_ = false;
    started_ = Clock::now();
}

bool Progress::due() {
    const auto now = Clock::now();
    // The first call after start() passes at once. A call that passes also records the time, so
    // ask only when a draw will follow.
    if (drawn_once_ && now - last_draw_ < kMinRedraw) return false;
    last_draw_ = now;
    drawn_once_ = true;
    return true;
}

void Progress::draw(const std::string& line) {
    last_line_ = line;
    // The escape sequence erases to the end of the row; without it, the tail of a longer earlier
    // line would remain.
    const std::string text = "\r" + line + "\x1b[K";
    ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
}

void Progress::waiting() {
    if (!enabled_ || !active_ || receiving_started_) return;
    static const char kSpinner[] = {'|', '/', '-', '\\'};
    if (!due()) return;
    draw(std::string(1, kSpinner[spin_++ % 4]) + " " + label_ +
         ": waiting for the device to prepare the file");
}

void Progress::receiving(std::uint64_t received, std::uint64_t total) {
    if (!enabled_ || !active_) return;
    if (!receiving_started_) {
        // The rate counts from the first byte, not from the start of the job.
        receiving_started_ = true;
        started_ = Clock::now();
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
    const double rate = elapsed > 0 ? static_cast<double>(received) / elapsed : 0.0;
    std::string line = label_ + " ";
    if (total > 0) {
        const double part = received >= total ? 1.0 : static_cast<double>(received) / total;
        const int filled = static_cast<int>(part * kBarWidth);
        line += "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] ";
        char percent[8];
        std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(part * 100));
        line += percent;
        line += "  " + bytes_text(static_cast<double>(received)) + " / " +
                bytes_text(static_cast<double>(total));
    } else {
        line += bytes_text(static_cast<double>(received));
    }
    line += "  " + bytes_text(rate) + "/s";
    if (total > 0 && rate > 0 && received < total) {
        line += "  " + time_text(static_cast<double>(total - received) / rate) + " left";
    }
    const bool complete = total > 0 && received >= total;
    // The last state always shows, however soon it follows the one before.
    if (!complete && !due()) {
        last_line_ = line;
        dirty_ = true;
        return;
    }
    dirty_ = false;
    draw(line);
}

void Progress::finish() {
    if (!enabled_ || !active_) return;
    if (dirty_) draw(last_line_);
    if (drawn_once_) {
        ssize_t ignored = write(STDERR_FILENO, "\n", 1);
        (void)ignored;
    }
    active_ = false;
    dirty_ = false;
}

}  // namespace mfpbox
