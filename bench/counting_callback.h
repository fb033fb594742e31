#pragma once

// A callback that counts the results delivered to it, so that a benchmark can
// wait for the next one.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "tarnwick/result.h"

namespace tarnwick::bench {

class CountingCallback : public Callback {
  public:
    void operator()(ResultInfo& result) const override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++delivered_;
            if (result.get_result_code() != RESULT_CODE_SUCCESS) failed_ = true;
        }
        changed_.notify_one();
    }
    // Waits until n results were delivered; false once any of them failed.
    bool wait_for(std::uint64_t n) const {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return delivered_ >= n; });
        return !failed_;
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::uint64_t delivered_ = 0;
    mutable bool failed_ = false;
};

}  // namespace tarnwick::bench
