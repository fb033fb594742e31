/*
 * Joins the metrics, the service notifications and the log lines around a watch loop. The loop
 * calls started() once, then for each pass pass_done(), say_pass() and wait(), in that order,
 * since say_pass() prints the pass number that pass_done() has just raised. The running totals
 * have no lock, so these calls belong on one thread.
 */
#include "sync/watch_service.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "base/exit_code.h"
#include "term/terminal_text.h"

namespace mfpbox::sync {

WatchService::WatchService(const std::string& metrics, bool allow_remote, std::string device)
    : device_(std::move(device)) {
    // Without an address there is no server, but metrics_ is still counted into.
    if (metrics.empty()) return;
    const ListenAddress address = ListenAddress::parse(metrics);
    if (!address.loopback() && !allow_remote) {
        throw CommandError(EXIT_USAGE, "--metrics " + metrics +
                                           " is not a loopback address; give --allow-remote to "
                                           "let other machines scrape it");
    }
    server_ = std::make_unique<MetricsServer>(address, metrics_);
    say("watch: metrics on " + server_->url());
}

void WatchService::started() {
    notifier_.ready("watching " + device_);
    notifier_.alive();
}

void WatchService::pass_done(const PassResult& result, std::chrono::duration<double> took) {
    const bool up = !result.listing_failed;
    // A pass with no failed document still does not count as a success when its exit code is not
    // EXIT_OK.
    metrics_.pass(device_, took, up, up && result.totals.failed == 0 && result.exit == EXIT_OK);
    stored_ += result.totals.fetched;
    failed_ += result.totals.failed;
    ++passes_;
    notifier_.status(device_ + (up ? " up" : " away") + ", " + std::to_string(stored_) +
                     " document(s) stored, " + std::to_string(failed_) + " failed");
    notifier_.alive();
}

bool WatchService::wait(const std::function<bool(std::chrono::milliseconds)>& wait_or_stop,
                        std::chrono::milliseconds how_long) const {
    const std::chrono::milliseconds slice = notifier_.watchdog_interval();
    // No watchdog interval: nothing needs feeding, so the whole time is one wait.
    if (slice.count() <= 0) return wait_or_stop(how_long);
    // With 25 s to wait and a slice of 10 s the waits are 10, 10 and 5 s; left then falls to -5 s,
    // which ends the loop.
    for (auto left = how_long; left.count() > 0; left -= slice) {
        if (wait_or_stop(std::min(left, slice))) return true;
        notifier_.alive();
    }
    return false;
}

void WatchService::say_pass(const PassResult& result, std::chrono::milliseconds next) const {
    char seconds[32];
    // %g drops needless zeros: 30000 ms gives "30" and 1500 ms gives "1.5".
    std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(next.count()) / 1000.0);
    const PassTotals& t = result.totals;
    std::string what =
        result.listing_failed
            ? std::string("the boxes could not be listed")
            : std::to_string(t.fetched) + " new, " + std::to_string(t.failed) + " failed" +
                  (t.removed > 0 ? ", " + std::to_string(t.removed) + " removed" : std::string());
    say("watch: pass " + std::to_string(passes_) + ": " + what + ", next in " + seconds + " s");
}

void WatchService::say(const std::string& line) {
    std::cerr << line_stamp() << "mfpbox: " << printable(line) << '\n';
}

}  // namespace mfpbox::sync
