#pragma once

#include <chrono>
#include <string>

#include "tarnwick/client.h"

namespace tarnwick {

// What a worker learnt of its device's pace: how long after a job's start
// the last finished job was found ready. Kept between jobs, for one device
// address (worker thread only).
struct DevicePace {
    std::string address;  // the device's endpoint it was learnt from
    bool known = false;
    std::chrono::steady_clock::duration ready_after{};
};

// When a download job polls its device for the job's status.
//
// FIXED: one check interval after the start and after each "running" answer.
// ADAPTIVE: follows the device. Knowing nothing of it yet, the first poll
// goes right after the start and the next ones at growing intervals (2, 4,
// 8 ... ms) up to the check interval. Once a job was found ready, the next
// job's first poll waits for that time (at most one interval), and the
// later ones go towards it in steps of at most one interval before they grow
// again from 2 ms: a device that takes a while is not polled more often than
// the fixed schedule would, and one that is quick is asked at once.
class PollSchedule {
  public:
    using Clock = std::chrono::steady_clock;

    PollSchedule(DOWNLOAD_POLL_SCHEDULE kind, DevicePace& pace) : kind_(kind), pace_(pace) {}

    // The job started (its start result came) at `now`.
    void started(Clock::time_point now);
    // A "running" answer was handled at `now`: the next wait counts from it.
    void running(Clock::time_point now);
    // A poll is sent at `now`.
    void polling(Clock::time_point now);
    // The last poll found the job ready.
    void finished();
    // When the next poll is due, for the current check interval (read again
    // on every pass, so that a changed one counts at once).
    Clock::time_point due(unsigned int interval_msec) const;

  private:
    Clock::time_point adaptive_due(Clock::duration interval) const;

    DOWNLOAD_POLL_SCHEDULE kind_;
    DevicePace& pace_;
    Clock::time_point start_{};
    Clock::time_point last_{};  // the start, then the latest "running" answer
    Clock::time_point sent_{};  // the latest poll
    int polls_ = 0;
    Clock::duration step_ = kFirstStep;  // the next growing interval

    static constexpr Clock::duration kFirstStep = std::chrono::milliseconds(2);
};

}  // namespace tarnwick
