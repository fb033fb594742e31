#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tarnwick/result.h"

namespace tarnwick::testing {

// What a window saw of one delivered result, copied during the delivery.
struct DeliveredResult {
    unsigned int message = 0;
    std::uintptr_t wparam = 0;
    SERVICE_ID service_id{};
    int req_id = 0;
    RESULT_CODE result_code{};
    std::string fault_code;
    std::string fault_string;
    int error_code = 0;
    std::string error_msg;
    bool is_user_list = false;  // the result was a ResultInfo_UserList
    unsigned int user_count = 0;
    std::vector<UserInfo> users;
};

// A result window that records every message and lets a test wait for the
// Nth one. hold() makes later deliveries block inside the window until
// release(), which is how a test keeps a worker busy on purpose.
class RecordingWindow : public ResultWindow {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kWait{10000};

    long send_message(unsigned int message, std::uintptr_t wparam, std::intptr_t lparam) override {
        DeliveredResult d;
        d.message = message;
        d.wparam = wparam;
        const auto* result = reinterpret_cast<const ResultInfo*>(lparam);
        d.service_id = result->get_service_id();
        d.req_id = result->get_req_id();
        d.result_code = result->get_result_code();
        d.fault_code = result->get_fault_code();
        d.fault_string = result->get_fault_string();
        d.error_code = result->get_error_code();
        d.error_msg = result->get_error_msg();
        if (const auto* list = dynamic_cast<const ResultInfo_UserList*>(result)) {
            d.is_user_list = true;
            d.user_count = list->get_user_count();
            d.users = list->get_list();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        results_.push_back(std::move(d));
        changed_.notify_all();
        changed_.wait(lock, [this] { return !holding_; });
        return 1;
    }

    // Deliveries from now on block until release().
    void hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = true;
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }

    // Waits until n results have been delivered (entered the window).
    bool wait_for(std::size_t n, std::chrono::milliseconds timeout = kWait) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return results_.size() >= n; });
    }

    std::size_t count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return results_.size();
    }
    std::vector<DeliveredResult> results() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return results_;
    }
    DeliveredResult at(std::size_t i) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return results_.at(i);
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<DeliveredResult> results_;  // guarded by mutex_
    bool holding_ = false;                  // guarded by mutex_
};

}  // namespace tarnwick::testing
