/*
 * Keeps the most recent requests within a limit on their number and on their total body size, and
 * lets other threads wait for new ones. Indexes count from the last clear and include records
 * already dropped, so a record keeps its index while older ones go. The mutex guards the shared
 * state; trim and kept expect the caller to hold it.
 */
#include "mfpemu/recorder.h"

#include <utility>

namespace mfpemu {

void Recorder::set_limit(RecordLimit limit) {
    Lock lock(mutex_);
    limit_ = limit;
    trim();
}

void Recorder::trim() {
    // A record whose body alone exceeds the limit is dropped as well, though it still counts as
    // arrived.
    while (!records_.empty() &&
           (records_.size() > limit_.records || body_bytes_ > limit_.body_bytes)) {
        body_bytes_ -= records_.front().body.size();
        records_.pop_front();
        ++dropped_;
    }
}

void Recorder::add(RequestRecord record) {
    {
        Lock lock(mutex_);
        body_bytes_ += record.body.size();
        records_.push_back(std::move(record));
        trim();
    }
    arrived_.notify_all();
}

std::size_t Recorder::count() const {
    Lock lock(mutex_);
    return dropped_ + records_.size();
}

std::vector<RequestRecord> Recorder::all() const {
    Lock lock(mutex_);
    return {records_.begin(), records_.end()};
}

std::optional<RequestRecord> Recorder::kept(std::size_t index) const {
    // With 5 dropped and 3 held, indexes 5 to 7 are available. The first test keeps the unsigned
    // subtraction from wrapping.
    if (index < dropped_ || index - dropped_ >= records_.size()) return std::nullopt;
    return records_[index - dropped_];
}

std::optional<RequestRecord> Recorder::at(std::size_t index) const {
    Lock lock(mutex_);
    return kept(index);
}

bool Recorder::wait_for_count(std::size_t n, std::chrono::milliseconds timeout) const {
    Lock lock(mutex_);
    return lock.wait_for(arrived_, timeout,
                         [&]() MFPEMU_REQUIRES(mutex_) { return dropped_ + records_.size() >= n; });
}

std::optional<RequestRecord> Recorder::wait_for(std::size_t n,
                                                std::chrono::milliseconds timeout) const {
    if (n == 0) return std::nullopt;
    Lock lock(mutex_);
    if (!lock.wait_for(arrived_, timeout,
                       [&]() MFPEMU_REQUIRES(mutex_) { return dropped_ + records_.size() >= n; })) {
        return std::nullopt;
    }
    // The n-th record has index n - 1; it may already have been dropped, which gives nullopt
    // despite the successful wait.
    return kept(n - 1);
}

void Recorder::clear() {
    Lock lock(mutex_);
    records_.clear();
    dropped_ = 0;
    body_bytes_ = 0;
}

}  // namespace mfpemu
