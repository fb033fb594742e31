#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "alloc_failure/failing_allocator.h"
#include "execution/exchange_hook.h"
#include "support/emulated_client.h"
#include "support/log_capture.h"
#include "tarnwick/client.h"
#include "tarnwick/result.h"

// The worker's whole path for one request (exchange, result, delivery and the
// FINE log lines around them) with one allocation after another failing on
// the worker's thread: every run must end with at most one final result for
// the request, never a second one after an exception that follows the first,
// and the worker must go on with the next request.

namespace tarnwick::testing {
namespace {

// Counts final results per request number without allocating: it is called
// on the worker's thread while an allocation failure is armed there.
class FinalCounter : public ResultWindow {
  public:
    static constexpr int kIds = 1 << 16;

    long send_message(unsigned int, std::uintptr_t, std::intptr_t lparam) override {
        const auto* result = reinterpret_cast<const ResultInfo*>(lparam);
        if (result->get_service_id() == SERVICE_ID_DOWNLOAD_PROGRESS) return 1;
        const int id = result->get_req_id();
        std::lock_guard<std::mutex> lock(mutex_);
        if (id > 0 && id < kIds) ++finals_[static_cast<std::size_t>(id)];
        changed_.notify_all();
        return 1;
    }
    int finals(int id) {
        std::lock_guard<std::mutex> lock(mutex_);
        return finals_[static_cast<std::size_t>(id)];
    }
    bool wait_final(int id) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return finals_[static_cast<std::size_t>(id)] > 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::array<int, kIds> finals_{};
};

// The hook arms the failure at the first exchange of a round's request and
// disarms it at the next exchange (the barrier request's), both on the
// worker's thread.
std::atomic<long> arm_at{0};
std::atomic<int> armed_request{0};
std::atomic<bool> reached{false};

void arm_or_disarm(const RequestInfo& request) {
    const int id = request.get_req_id();
    if (id == armed_request.load()) {
        if (const long n = arm_at.exchange(0); n > 0) arm_allocation_failure(n);
    } else {
        reached.store(disarm_allocation_failure());
    }
}

class WorkerAllocationFailure : public EmulatedClientTest {
  protected:
    void SetUp() override {
        EmulatedClientTest::SetUp();
        client_->set_callback_window_handle(&counter_);
        client_->set_download_check_interval_msec(0);
        emulator_.device().set_download_size(100000);
        exchange_hook::set(&arm_or_disarm);
        start();
    }
    void TearDown() override {
        EmulatedClientTest::TearDown();
        exchange_hook::set(nullptr);
    }

    // Runs `request` with allocation 1, 2, ... after its first exchange began
    // failing, until a run is not reached by the failure. Returns the points
    // covered, or -1 with `problem` set.
    long sweep(const std::function<int()>& request, std::string& problem) {
        for (long n = 1; n < 100000; ++n) {
            log_.clear();
            // The request number the next call gets: the barrier's is one more.
            armed_request.store(-1);
            arm_at.store(n);
            reached.store(false);
            const int id = request_with_arming(request);
            const int barrier = client_->service_user_get_list();
            if (id <= 0 || barrier <= 0 || !counter_.wait_final(barrier)) {
                problem = "allocation " + std::to_string(n) + ": the worker did not go on";
                return -1;
            }
            if (counter_.finals(id) > 1) {
                problem = "allocation " + std::to_string(n) + ": " +
                          std::to_string(counter_.finals(id)) + " final results";
                return -1;
            }
            if (counter_.finals(id) == 0) ++silent_;
            if (!reached.load()) return n - 1;
        }
        problem = "too many allocations";
        return -1;
    }

    int request_with_arming(const std::function<int()>& request) {
        // The hook compares against the number the request is about to get.
        armed_request.store(next_id_);
        const int id = request();
        next_id_ = id + 2;  // this request and its barrier
        return id;
    }

    FinalCounter counter_;
    LogCapture log_;  // every FINE line is formatted and written
    int next_id_ = 1;
    long silent_ = 0;  // runs that ended without any final result
};

TEST_F(WorkerAllocationFailure, OneRequestNeverEndsWithTwoFinalResults) {
    const struct {
        const char* what;
        std::function<int()> request;
    } requests[] = {
        {"user list", [&] { return client_->service_user_get_list(); }},
        {"download job",
         [&] {
             return client_->service_doc_download(BoxHandle(BOX_TYPE_USER, "1", ""), IMAGE_TYPE_PDF,
                                                  "report", 1);
         }},
    };
    mfpemu::Box box;
    box.number = "1";
    ASSERT_TRUE(emulator_.device().add_box(box));
    ASSERT_TRUE(emulator_.device().add_document(mfpemu::BoxKind::User, "1",
                                                mfpemu::Document::named("report")));
    std::string dir = ::testing::TempDir() + "tarnwick-worker-alloc-XXXXXX";
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    client_->set_download_dir(dir.c_str());
    for (const auto& r : requests) {
        SCOPED_TRACE(r.what);
        std::string problem;
        const long covered = sweep(r.request, problem);
        EXPECT_GE(covered, 1) << problem;
        std::printf("worker, %s: %ld allocation failure points, %ld without a result\n", r.what,
                    covered, silent_);
        silent_ = 0;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarnwick::testing
