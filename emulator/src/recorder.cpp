#include "mfpemu/recorder.h"

#include <utility>

namespace mfpemu {

void Recorder::add(RequestRecord record) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.push_back(std::move(record));
    }
    arrived_.notify_all();
}

std::size_t Recorder::count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_.size();
}

std::vector<RequestRecord> Recorder::all() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
}

std::optional<RequestRecord> Recorder::at(std::size_t index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= records_.size()) return std::nullopt;
    return records_[index];
}

bool Recorder::wait_for_count(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return records_.size() >= n; });
}

std::optional<RequestRecord> Recorder::wait_for(std::size_t n,
                                                std::chrono::milliseconds timeout) const {
    if (n == 0) return std::nullopt;
    std::unique_lock<std::mutex> lock(mutex_);
    if (!arrived_.wait_for(lock, timeout, [&] { return records_.size() >= n; })) {
        return std::nullopt;
    }
    return records_[n - 1];
}

void Recorder::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.clear();
}

}  // namespace mfpemu
