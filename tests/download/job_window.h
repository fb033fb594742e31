#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tarnwick/result.h"

namespace tarnwick::testing {

// What a job's window saw of one result, copied during its delivery.
struct JobResult {
    enum class Kind { PLAIN, PROGRESS, DOWNLOAD, THUMBNAIL };

    Kind kind = Kind::PLAIN;
    std::uintptr_t wparam = 0;
    SERVICE_ID service_id{};
    int req_id = 0;
    RESULT_CODE result_code{};
    std::string fault_code;
    std::string fault_string;
    int error_code = 0;
    std::string error_msg;
    // Progress notices.
    DAWNLOAD_STATUS download_status{};
    unsigned int total_size = 0;
    unsigned int progress_size = 0;
    // Final download results and thumbnails.
    std::string local_path;
    std::string doc_name;
    unsigned int page_no = 0;
    IMAGE_TYPE image_type{};
    BOX_TYPE box_type{};
    std::string box_no;
    unsigned int image_size = 0;

    bool is_progress() const { return kind == Kind::PROGRESS; }
};

// Records every result with the fields of its class. A test may run code of
// its own inside a delivery (on_delivery, on the worker's thread, before the
// result is recorded) and may hold deliveries, which keeps the worker inside
// the window until release().
class JobWindow : public ResultWindow {
  public:
    static constexpr std::chrono::milliseconds kWait{20000};
    using Hook = std::function<void(const JobResult&, std::size_t index)>;

    long send_message(unsigned int message, std::uintptr_t wparam, std::intptr_t lparam) override {
        if (message != RESULT_MESSAGE) return 0;
        JobResult r = copy(wparam, *reinterpret_cast<const ResultInfo*>(lparam));
        Hook hook;
        std::size_t index;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            hook = hook_;
            index = results_.size();
        }
        if (hook) hook(r, index);
        std::unique_lock<std::mutex> lock(mutex_);
        results_.push_back(std::move(r));
        changed_.notify_all();
        changed_.wait(lock, [this] { return !holding_; });
        return 1;
    }

    // Runs inside every later delivery, with the result's index.
    void on_delivery(Hook hook) {
        std::lock_guard<std::mutex> lock(mutex_);
        hook_ = std::move(hook);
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

    // Waits until `count` results of this request that are not progress
    // notices have come.
    bool wait_finals(int req_id, std::size_t count = 1, std::chrono::milliseconds timeout = kWait) {
        return wait_until(
            [&](const JobResult& r) { return r.req_id == req_id && !r.is_progress(); }, count,
            timeout);
    }
    // Waits until `count` results for which `match` holds have come.
    bool wait_until(const std::function<bool(const JobResult&)>& match, std::size_t count,
                    std::chrono::milliseconds timeout = kWait) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            std::size_t n = 0;
            for (const JobResult& r : results_) n += match(r) ? 1 : 0;
            return n >= count;
        });
    }

    std::vector<JobResult> results() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return results_;
    }

  private:
    static JobResult copy(std::uintptr_t wparam, const ResultInfo& result) {
        JobResult r;
        r.wparam = wparam;
        r.service_id = result.get_service_id();
        r.req_id = result.get_req_id();
        r.result_code = result.get_result_code();
        r.fault_code = result.get_fault_code();
        r.fault_string = result.get_fault_string();
        r.error_code = result.get_error_code();
        r.error_msg = result.get_error_msg();
        if (const auto* p = dynamic_cast<const ResultInfo_DownloadProgress*>(&result)) {
            r.kind = JobResult::Kind::PROGRESS;
            r.download_status = p->get_download_status();
            r.total_size = p->get_total_size();
            r.progress_size = p->get_progress_size();
        } else if (const auto* d = dynamic_cast<const ResultInfo_Download*>(&result)) {
            r.kind = JobResult::Kind::DOWNLOAD;
            r.local_path = d->get_local_file_path();
            r.doc_name = d->get_doc_name();
            r.page_no = d->get_page_no();
            r.image_type = d->get_image_type();
            r.box_type = d->get_box_type();
            r.box_no = d->get_box_no();
        } else if (const auto* t = dynamic_cast<const ResultInfo_Thumbnail*>(&result)) {
            r.kind = JobResult::Kind::THUMBNAIL;
            r.local_path = t->get_local_file_path();
            r.doc_name = t->get_doc_info().get_name();
            r.image_type = t->get_image_type();
            r.box_type = t->get_box_type();
            r.box_no = t->get_box_no();
            r.image_size = t->get_image_size();
        }
        return r;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<JobResult> results_;  // guarded by mutex_
    Hook hook_;                       // guarded by mutex_
    bool holding_ = false;            // guarded by mutex_
};

}  // namespace tarnwick::testing
