#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/delivery_log.h"
#include "tarnwick/result.h"

namespace tarnwick::testing {

// What a window saw of one delivered result, copied during the delivery.
struct DeliveredResult : ResultFields {
    unsigned int message = 0;
    bool is_user_list = false;  // the result was a ResultInfo_UserList
    unsigned int user_count = 0;
    std::vector<UserInfo> users;
};

// A result window that records every message and lets a test wait for the
// Nth one, or hold deliveries inside the window.
class RecordingWindow : public ResultWindow {
  public:
    static constexpr std::chrono::milliseconds kWait{10000};

    long send_message(unsigned int message, std::uintptr_t wparam, std::intptr_t lparam) override {
        DeliveredResult d;
        d.message = message;
        const auto* result = reinterpret_cast<const ResultInfo*>(lparam);
        d.copy_from(wparam, *result);
        if (const auto* list = dynamic_cast<const ResultInfo_UserList*>(result)) {
            d.is_user_list = true;
            d.user_count = list->get_user_count();
            d.users = list->get_list();
        }
        log_.record(std::move(d));
        return 1;
    }

    // Deliveries from now on block until release().
    void hold() { log_.hold(); }
    void release() { log_.release(); }

    // Waits until n results have been delivered (entered the window).
    bool wait_for(std::size_t n, std::chrono::milliseconds timeout = kWait) {
        return log_.wait_until([](const DeliveredResult&) { return true; }, n, timeout);
    }

    std::size_t count() const { return log_.size(); }
    std::vector<DeliveredResult> results() const { return log_.all(); }
    DeliveredResult at(std::size_t i) const { return log_.at(i); }

  private:
    DeliveryLog<DeliveredResult> log_;
};

}  // namespace tarnwick::testing
