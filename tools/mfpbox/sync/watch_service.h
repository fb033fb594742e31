#pragma once

// What a watch run as a service offers around its loop: the metrics (and
// their --metrics server), systemd's readiness, status and watchdog, and
// stamped lines on standard error.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "sync/metrics_server.h"
#include "sync/service_notifier.h"
#include "sync/sync_pass.h"
#include "sync/watch_metrics.h"

namespace mfpbox::sync {

class WatchService {
  public:
    // metrics: --metrics HOST:PORT ("" for none), refused off the loopback
    // unless allow_remote. device: the name the metrics and status give.
    WatchService(const std::string& metrics, bool allow_remote, std::string device);

    WatchMetrics* metrics() { return &metrics_; }
    const std::string& device() const { return device_; }

    // Watching has started: READY=1.
    void started();
    // A pass ended after `took`.
    void pass_done(const PassResult& result, std::chrono::duration<double> took);
    // The status line of the pass that just ended (after pass_done): "watch:
    // pass 12: 3 new, 0 failed, next in 30 s".
    void say_pass(const PassResult& result, std::chrono::milliseconds next) const;
    // Waits as wait(how_long) would, in slices that keep the watchdog fed;
    // true when the wait was stopped.
    bool wait(const std::function<bool(std::chrono::milliseconds)>& wait_or_stop,
              std::chrono::milliseconds how_long) const;
    // A line for standard error, "mfpbox: " and a time first (unless the
    // journal stamps it).
    static void say(const std::string& line);

  private:
    std::string device_;
    WatchMetrics metrics_;
    ServiceNotifier notifier_;
    std::unique_ptr<MetricsServer> server_;
    std::size_t stored_ = 0;
    std::size_t failed_ = 0;
    std::size_t passes_ = 0;
};

}  // namespace mfpbox::sync
