#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/delivery_log.h"
#include "tarnwick/result.h"

namespace tarnwick::testing {

// What a job's window saw of one result, copied during its delivery.
struct JobResult : ResultFields {
    enum class Kind { PLAIN, PROGRESS, DOWNLOAD, THUMBNAIL };

    Kind kind = Kind::PLAIN;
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
        {
            std::lock_guard<std::mutex> lock(hook_mutex_);
            hook = hook_;
        }
        // The index is the count so far: exact for a test that runs one request.
        if (hook) hook(r, log_.size());
        log_.record(std::move(r));
        return 1;
    }

    // Runs inside every later delivery, with the result's index.
    void on_delivery(Hook hook) {
        std::lock_guard<std::mutex> lock(hook_mutex_);
        hook_ = std::move(hook);
    }
    void hold() { log_.hold(); }
    void release() { log_.release(); }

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
        return log_.wait_until(match, count, timeout);
    }

    std::vector<JobResult> results() const { return log_.all(); }

  private:
    static JobResult copy(std::uintptr_t wparam, const ResultInfo& result) {
        JobResult r;
        r.copy_from(wparam, result);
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

    DeliveryLog<JobResult> log_;
    std::mutex hook_mutex_;
    Hook hook_;  // guarded by hook_mutex_
};

}  // namespace tarnwick::testing
