#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tarnwick/result.h"

namespace tarnwick::testing {

// The fields every result carries, copied during its delivery.
struct ResultFields {
    std::uintptr_t wparam = 0;
    SERVICE_ID service_id{};
    int req_id = 0;
    RESULT_CODE result_code{};
    std::string fault_code;
    std::string fault_string;
    int error_code = 0;
    std::string error_msg;

    void copy_from(std::uintptr_t message_wparam, const ResultInfo& result) {
        wparam = message_wparam;
        service_id = result.get_service_id();
        req_id = result.get_req_id();
        result_code = result.get_result_code();
        fault_code = result.get_fault_code();
        fault_string = result.get_fault_string();
        error_code = result.get_error_code();
        error_msg = result.get_error_msg();
    }
};

// What a window recorded, in delivery order. hold() makes later deliveries
// block inside the window until release(), which is how a test keeps a
// worker busy on purpose.
template <typename Record>
class DeliveryLog {
  public:
    // Records one delivery; blocks while held.
    void record(Record r) {
        std::unique_lock<std::mutex> lock(mutex_);
        records_.push_back(std::move(r));
        changed_.notify_all();
        changed_.wait(lock, [this] { return !holding_; });
    }

    void hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = true;
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }

    // Waits until `count` records for which `match` holds have come.
    bool wait_until(const std::function<bool(const Record&)>& match, std::size_t count,
                    std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            std::size_t n = 0;
            for (const Record& r : records_) n += match(r) ? 1 : 0;
            return n >= count;
        });
    }

    std::size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_.size();
    }
    std::vector<Record> all() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_;
    }
    Record at(std::size_t i) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_.at(i);
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Record> records_;  // guarded by mutex_
    bool holding_ = false;         // guarded by mutex_
};

}  // namespace tarnwick::testing
