#include "platform/event.h"
#include "tarnwick/log.h"
#include "tarnwick/request.h"

namespace tarnwick {

RequestQueue::RequestQueue() : count_(0), event_(std::make_unique<Event>()) {}

RequestQueue::~RequestQueue() {
    // Waiting requests are destroyed unperformed; they produce no result.
    for (RequestInfo* request : requests_) {
        delete request;
    }
}

void RequestQueue::push(RequestInfo* request) {
    if (request == nullptr) {
        return;
    }
    LockGuard guard(lock_);
    requests_.push_back(request);
    count_.store(requests_.size());
    event_->set();
}

RequestInfo* RequestQueue::pop() {
    LockGuard guard(lock_);
    RequestInfo* result = nullptr;
    while (!requests_.empty()) {
        RequestInfo* head = requests_.front();
        requests_.pop_front();
        if (!head->is_cancel()) {
            result = head;
            break;
        }
        delete head;
    }
    count_.store(requests_.size());
    // The event woke one waiter for this pop; hand the rest on.
    if (!requests_.empty()) {
        event_->set();
    }
    return result;
}

bool RequestQueue::cancel(int req_id) {
    Log& log = LogManager::log();
    log.puts(Log::INFO, "RequestQueue::cancel(id[%d])", req_id);
    bool found = false;
    {
        LockGuard guard(lock_);
        for (RequestInfo* request : requests_) {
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

}  // namespace tarnwick
