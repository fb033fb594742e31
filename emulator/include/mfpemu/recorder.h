#pragma once

// The log of every request the emulator received, in order of arrival.
// Thread-safe: the server's threads append, tests read and wait.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "mfpemu/request_record.h"

namespace mfpemu {

class Recorder {
  public:
    // Appends a record and wakes the waiters.
    void add(RequestRecord record);

    // The number of requests received so far.
    std::size_t count() const;
    // A copy of all records.
    std::vector<RequestRecord> all() const;
    // A copy of record `index` (0-based), or nullopt if it has not arrived.
    std::optional<RequestRecord> at(std::size_t index) const;

    // Blocks until at least `n` requests have arrived (true) or `timeout` passed (false).
    bool wait_for_count(std::size_t n, std::chrono::milliseconds timeout) const;
    // Waits for the `n`th request (1-based) and returns a copy of it; nullopt on time-out.
    std::optional<RequestRecord> wait_for(std::size_t n, std::chrono::milliseconds timeout) const;

    // Forgets every record; counting starts again from 0.
    void clear();

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<RequestRecord> records_;  // guarded by mutex_
};

}  // namespace mfpemu
