/*
 * Keeps one line on standard error current while several threads report pages and documents. Each
 * report changes the counts and redraws under mutex_, and print_above() holds that mutex from
 * erasing the line until it is drawn again, so no redraw lands among the printed lines. After
 * finish() the counts still move but nothing more is drawn.
 */
#include "term/batch_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "term/progress.h"
#include "term/terminal_text.h"

namespace mfpbox {

namespace {

constexpr auto kMinRedraw = std::chrono::milliseconds(100);

std::size_t terminal_columns() {
    winsize size{};
    // A failed call or a width of 0 falls back to 80 columns.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void to_terminal(const std::string& text) {
    ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
}

}  // namespace

std::string batch_line(const BatchState& state, const TransferMeter& meter, std::size_t columns) {
    std::string line = std::to_string(state.done) + " of " + std::to_string(state.documents) +
                       (state.documents == 1 ? " document  " : " documents  ") +
                       Progress::bytes_text(static_cast<double>(state.bytes));
    if (const auto rate = meter.rate()) line += "  " + Progress::bytes_text(*rate) + "/s";
    // The bytes still to come, guessed from the pages still to come.
    if (state.pages_done > 0 && state.pages > state.pages_done) {
        // 4 of 10 pages in 2,000,000 bytes make 500,000 a page and 5,000,000 in total. The test
        // above keeps pages_done from being a zero divisor.
        const double per_page = static_cast<double>(state.bytes) / state.pages_done;
        const auto total = static_cast<std::uint64_t>(per_page * state.pages);
        if (const auto left = meter.seconds_left(total)) {
            // Rounds to the nearest second, so 6.6 becomes 0:07; minutes run on past the hour, so
            // 3700 s is 61:40.
            const long s = static_cast<long>(*left + 0.5);
            char text[40];
            std::snprintf(text, sizeof text, "  %ld:%02ld left", s / 60, s % 60);
            line += text;
        }
    }
    // The last column stays free: a wrapped line could not be overwritten, as "\r" returns only to
    // the start of the current row.
    return fit_width(line, (columns < 20 ? 20 : columns) - 1);
}

BatchProgress::BatchProgress(bool enabled, std::size_t documents, std::uint64_t pages)
    : enabled_(enabled) {
    Lock lock(mutex_);
    state_.documents = documents;
    state_.pages = pages;
    meter_.add(Clock::now(), 0);
    if (enabled_) draw(true);
}

void BatchProgress::draw(bool now) {
    const auto at = Clock::now();
    // A skipped redraw loses nothing, because the next one shows the state as it is by then.
    if (!now && shown_ && at - last_draw_ < kMinRedraw) return;
    last_draw_ = at;
    shown_ = true;
    to_terminal("\r" + batch_line(state_, meter_, terminal_columns()) + "\x1b[K");
}

void BatchProgress::erase() {
    if (!shown_) return;
    to_terminal("\r\x1b[K");
    shown_ = false;
}

void BatchProgress::page_done(std::uint64_t bytes) {
    Lock lock(mutex_);
    state_.bytes += bytes;
    state_.pages_done++;
    meter_.add(Clock::now(), state_.bytes);
    if (enabled_ && !finished_) draw(false);
}

void BatchProgress::document_done() {
    Lock lock(mutex_);
    state_.done++;
    // The last document is drawn regardless of the redraw limit, so the full count is seen.
    if (enabled_ && !finished_) draw(state_.done == state_.documents);
}

// print runs with mutex_ held, so it must not call back into this object.
void BatchProgress::print_above(const std::function<void()>& print) {
    Lock lock(mutex_);
    if (enabled_) erase();
    print();
    if (enabled_ && !finished_) draw(true);
}

// May be called again, as the destructor does: with no line shown, erase() writes nothing.
void BatchProgress::finish() {
    Lock lock(mutex_);
    if (enabled_) erase();
    finished_ = true;
}

}  // namespace mfpbox
