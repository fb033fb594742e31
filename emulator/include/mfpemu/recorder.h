#pragma once

// The log of the requests the emulator received, in order of arrival: a ring
// that keeps the latest ones within a number of records and of body bytes, so
// that a long run or a flood of large bodies holds bounded memory. Counting
// goes on past what is kept. Thread-safe: the server's threads append, tests
// read and wait.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "mfpemu/mutex.h"
#include "mfpemu/request_record.h"

namespace mfpemu {

// How much a Recorder keeps; {0, 0} keeps nothing (requests are still counted).
struct RecordLimit {
    std::size_t records = 10000;
    std::size_t body_bytes = 64u << 20;  // the bodies of the kept records together
};

class Recorder {
  public:
    explicit Recorder(RecordLimit limit = {}) : limit_(limit) {}

    // Applies to the records added from now on (and drops what exceeds it now).
    void set_limit(RecordLimit limit);

    // Appends a record, dropping the oldest ones beyond the limit, and wakes
    // the waiters.
    void add(RequestRecord record);

    // The number of requests received so far, kept or not.
    std::size_t count() const;
    // A copy of the records kept, oldest first.
    std::vector<RequestRecord> all() const;
    // A copy of record `index` (0-based, counting every request received), or
    // nullopt if it has not arrived or is no longer kept.
    std::optional<RequestRecord> at(std::size_t index) const;

    // Blocks until at least `n` requests have arrived (true) or `timeout` passed (false).
    bool wait_for_count(std::size_t n, std::chrono::milliseconds timeout) const;
    // Waits for the `n`th request (1-based) and returns a copy of it; nullopt
    // on time-out or when it is no longer kept.
    std::optional<RequestRecord> wait_for(std::size_t n, std::chrono::milliseconds timeout) const;

    // Forgets every record; counting starts again from 0.
    void clear();

  private:
    void trim() MFPEMU_REQUIRES(mutex_);
    std::optional<RequestRecord> kept(std::size_t index) const MFPEMU_REQUIRES(mutex_);

    mutable Mutex mutex_;
    mutable std::condition_variable arrived_;
    RecordLimit limit_ MFPEMU_GUARDED_BY(mutex_);
    std::deque<RequestRecord> records_ MFPEMU_GUARDED_BY(mutex_);
    std::size_t dropped_ MFPEMU_GUARDED_BY(mutex_) = 0;  // records before records_.front()
    std::size_t body_bytes_ MFPEMU_GUARDED_BY(mutex_) = 0;
};

}  // namespace mfpemu
