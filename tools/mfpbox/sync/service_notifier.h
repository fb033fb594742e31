#pragma once

// What a service tells systemd while watch runs (sd_notify): READY=1 once
// watching has started, STATUS= with what it is doing, and WATCHDOG=1 at half
// of WATCHDOG_USEC while the loop is healthy. Outside systemd (no
// NOTIFY_SOCKET) every call does nothing.

#include <chrono>
#include <string>

namespace mfpbox::sync {

class ServiceNotifier {
  public:
    ServiceNotifier();

    void ready(const std::string& status) const;
    void status(const std::string& status) const;
    // Pings the watchdog when it is on; the loop calls it at least every
    // watchdog_interval().
    void alive() const;
    // Half of WATCHDOG_USEC, or zero when no watchdog is asked for.
    std::chrono::milliseconds watchdog_interval() const { return interval_; }

  private:
    std::chrono::milliseconds interval_{0};
};

// Whether standard error goes to the journal, which stamps each line itself
// (JOURNAL_STREAM names the device and inode of standard error).
bool stderr_is_journal();

// "2027-01-04T14:05:09+00:00 " for a line on standard error, or "" when the
// journal stamps it.
std::string line_stamp();

}  // namespace mfpbox::sync
