/*
 * Shows the transfer of one file at a time as a single line on standard error, redrawn in place.
 * start() resets the state, waiting() turns a spinner until the first receiving() call, and from
 * then on the meter's figures are shown. due() limits how often the line is drawn; the newest line
 * it held back is kept in last_line_ for finish() to draw. Nothing here locks, so the calls must
 * not overlap.
 */
#include "term/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "term/terminal_text.h"

namespace mfpbox {

namespace {

constexpr auto kMinRedraw = std::chrono::milliseconds(100);  // at most 10 redraws a second
constexpr int kBarWidth = 24;
constexpr std::size_t kNarrowest = 20;  // columns assumed for a terminal that says less

std::string time_text(double seconds) {
    // Rounded before it is split, so 59.6 s becomes 1:00 rather than 0:60; 3661 s gives 1:01:01.
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    }
    return text;
}

// text right-aligned in width columns.
std::string padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::size_t terminal_columns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// Everything after the label: " [####....] 100%  1.5 KiB / 2.0 KiB  1.2 MiB/s  0:03 left",
// each field of a fixed width so that nothing moves as the figures grow.
std::string figures(const ProgressState& state, bool with_bar) {
    std::string line;
    if (state.total > 0) {
        // Capped at 1.0, since more bytes than announced would make the count of dots below
        // negative, and that would turn into a huge string length.
        const double part =
            state.received >= state.total ? 1.0 : static_cast<double>(state.received) / state.total;
        if (with_bar) {
            // Both figures are cut, not rounded: 1536 of 2048 bytes is 0.75, which gives 18 '#', 6
            // dots and 75%, while 99.9% still shows as 99%.
            const int filled = static_cast<int>(part * kBarWidth);
            line += " [" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "]";
        }
        char percent[8];
        std::snprintf(percent, sizeof percent, " %3d%%", static_cast<int>(part * 100));
        line += percent;
        line += "  " + padded(Progress::bytes_text(static_cast<double>(state.received)), 10) +
                " / " + padded(Progress::bytes_text(static_cast<double>(state.total)), 10);
    } else {
        line += " " + padded(Progress::bytes_text(static_cast<double>(state.received)), 10);
    }
    // A rate not yet known still fills its 12 columns with spaces, so the time left does not shift
    // when it arrives.
    line += "  " + padded(state.rate ? Progress::bytes_text(*state.rate) + "/s" : "", 12);
    if (state.total > 0) {
        line +=
            "  " + padded(state.seconds_left ? time_text(*state.seconds_left) + " left" : "", 12);
    }
    return line;
}

}  // namespace

std::string progress_line(const ProgressState& state, std::size_t columns) {
    const std::size_t room = (columns < kNarrowest ? kNarrowest : columns) - 1;
    // With a known total and every field within its width, the tail takes 85 characters, or 58
    // without the bar. The bar therefore needs 94 columns; at 80 it is dropped and the label gets
    // 79 - 58 = 21.
    std::string tail = figures(state, true);
    const std::string label = printable(state.label);
    // The bar goes first when the terminal is narrow, then the label's end.
    if (tail.size() + 8 > room) tail = figures(state, false);
    // No room for a label: the space that would separate it goes, and the figures themselves are
    // cut to fit.
    if (tail.size() >= room) return fit_width(tail.substr(1), room);
    return fit_width(label, room - tail.size()) + tail;
}

std::string Progress::bytes_text(double bytes) {
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    // 1536 becomes 1.5 KiB. The units end at TiB, so larger amounts just grow in number, as in
    // 2048.0 TiB.
    while (bytes >= 1024.0 && unit < 4) {
        bytes /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

void Progress::start(const std::string& label) {
    // Must come before the reset, which would discard a line of the previous file still held back.
    finish();
    state_ = ProgressState{};
    state_.label = label;
    active_ = true;
    dirty_ = false;
    drawn_once_ = false;
    receiving_started_ = false;
    meter_.reset();
}

bool Progress::due() {
    const auto now = Clock::now();
    // The first draw after start() is never delayed. A true result also starts the next interval,
    // so ask only when about to draw.
    if (drawn_once_ && now - last_draw_ < kMinRedraw) return false;
    last_draw_ = now;
    drawn_once_ = true;
    return true;
}

void Progress::draw(const std::string& line) {
    last_line_ = line;
    const std::string text = "\r" + line + "\x1b[K";
    ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
}

void Progress::waiting() {
    // Once bytes have arrived the spinner must not overwrite the figures.
    if (!enabled_ || !active_ || receiving_started_) return;
    static const char kSpinner[] = {'|', '/', '-', '\\'};
    // Asked before spin_ moves, so the spinner advances one step for each frame drawn, however
    // often this is called.
    if (!due()) return;
    const std::string line = std::string(1, kSpinner[spin_++ % 4]) + " " + printable(state_.label) +
                             ": waiting for the device to prepare the file";
    draw(fit_width(line, terminal_columns() - 1));
}

void Progress::receiving(std::uint64_t received, std::uint64_t total) {
    if (!enabled_ || !active_) return;
    receiving_started_ = true;
    meter_.add(Clock::now(), received);
    state_.received = received;
    state_.total = total;
    state_.rate = meter_.rate();
    // A total of 0 means the size is not known: there is no time left to give, and figures() also
    // leaves out the bar and the percentage.
    state_.seconds_left = total > 0 ? meter_.seconds_left(total) : std::nullopt;
    const std::string line = progress_line(state_, terminal_columns());
    const bool complete = total > 0 && received >= total;
    // The last state always shows, however soon it follows the one before.
    if (!complete && !due()) {
        // Held back by the limit: the next call replaces this line, or finish() draws it if none
        // comes.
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
