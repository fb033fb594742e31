/*
 * Derives each due time from the stamps of the job's start, latest answer and latest poll, plus a
 * pace that finished() updates for the next job.
 */
#include "execution/poll_schedule.h"

#include <algorithm>

namespace tarnwick {

void PollSchedule::started(Clock::time_point now) {
    start_ = now;
    last_ = now;
    sent_ = now;
    polls_ = 0;
    step_ = kFirstStep;
}

void PollSchedule::running(Clock::time_point now) { last_ = now; }

void PollSchedule::polling(Clock::time_point now) {
    sent_ = now;
    ++polls_;
    // The step grows only once it is used: past the expected time.
    if (pace_.known && sent_ - start_ <= pace_.ready_after) return;
    if (polls_ > 1) step_ *= 2;
}

void PollSchedule::finished() {
    pace_.known = true;
    // Measured to the sending of the successful poll, not to its answer.
    pace_.ready_after = sent_ - start_;
}

PollSchedule::Clock::time_point PollSchedule::due(unsigned int interval_msec) const {
    const Clock::duration interval = std::chrono::milliseconds(interval_msec);
    if (kind_ != DOWNLOAD_POLL_SCHEDULE_ADAPTIVE) return last_ + interval;
    return adaptive_due(interval);
}

PollSchedule::Clock::time_point PollSchedule::adaptive_due(Clock::duration interval) const {
    if (polls_ == 0) {
        return pace_.known ? start_ + std::min(pace_.ready_after, interval) : start_;
    }
    const Clock::time_point expected = start_ + pace_.ready_after;
    // With ready_after 250 ms, interval 100 ms and instant answers, polls go out at 100, 200 and
    // 250 ms, then at 252 and 256.
    if (pace_.known && sent_ < expected) return std::min(last_ + interval, expected);
    return last_ + std::min(step_, interval);
}

}  // namespace tarnwick
