#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>

#include "platform/event.h"
#include "platform/mutex.h"
#include "platform/thread_annotations.h"
#include "tarnwick/log.h"
#include "tarnwick/request.h"

namespace tarnwick {

struct TARNWICK_HIDDEN RequestQueue::Impl {
    // Held for a push or a pop only: a plain mutex, spun for a moment first.
    Mutex lock;
    // Waiting requests, oldest first; destroyed unperformed with the queue.
    std::deque<std::unique_ptr<RequestInfo>> requests GUARDED_BY(lock);
    std::atomic<std::size_t> count{0};  // requests.size(), written under lock
    // Workers spinning for work, which read count and need no event: the
    // write to the eventfd is the cost of a small request's hand-off.
    std::atomic<int> spinning{0};
    Event event;

    void update_count() REQUIRES(lock) { count.store(requests.size()); }
};

RequestQueue::RequestQueue() : impl_(std::make_unique<Impl>()) {}

RequestQueue::~RequestQueue() = default;

void RequestQueue::push(RequestInfo* request) {
    if (request == nullptr) {
        return;
    }
    // Owned from here on, also when the append throws.
    std::unique_ptr<RequestInfo> owned(request);
    MutexLock guard(impl_->lock);
    impl_->requests.push_back(std::move(owned));
    impl_->update_count();
    // Sequentially consistent with the worker's end of its spin (which
    // clears the flag, then reads count): either the worker sees the request
    // or this sees no spinner and signals.
    if (impl_->spinning.load() == 0) impl_->event.set();
}

RequestInfo* RequestQueue::pop() {
    std::unique_ptr<RequestInfo> result;
    MutexLock guard(impl_->lock);
    while (!impl_->requests.empty()) {
        std::unique_ptr<RequestInfo> head = std::move(impl_->requests.front());
        impl_->requests.pop_front();
        if (!head->is_cancel()) {
            result = std::move(head);
            break;
        }
        // A cancelled request ends here, unperformed.
    }
    impl_->update_count();
    // The event woke one waiter for this pop; hand the rest on.
    if (!impl_->requests.empty()) {
        impl_->event.set();
    }
    return result.release();
}

bool RequestQueue::cancel(int req_id) {
    Log& log = LogManager::log();
    log.puts(Log::INFO, "RequestQueue::cancel(id[%d])", req_id);
    bool found = false;
    {
        MutexLock guard(impl_->lock);
        for (const std::unique_ptr<RequestInfo>& request : impl_->requests) {
            if (request->get_req_id() == req_id) {
                request->set_cancel(true);
                found = true;
                break;
            }
        }
    }
    log.puts(Log::INFO, "RequestQueue::cancel() - %s", found ? "OK" : "NG");
    return found;
}

bool RequestQueue::has_request() const { return impl_->count.load() != 0; }

Event& RequestQueue::get_queue_event() { return impl_->event; }

void RequestQueue::set_worker_spinning(bool spinning) {
    if (spinning) {
        impl_->spinning.fetch_add(1);
    } else {
        impl_->spinning.fetch_sub(1);
    }
}

}  // namespace tarnwick
