#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "client/mfp_soap_client_impl.h"
#include "execution/result_waiters.h"
#include "execution/worker_spin.h"
#include "tarnwick/client.h"
#include "tarnwick/execution.h"
#include "tarnwick/log.h"
#include "tarnwick/result.h"

namespace tarnwick {

namespace {

// The steady clock keeps deadlines unaffected by changes to the system time.
long long now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The result of a wait that ended before its request did.
std::unique_ptr<ResultInfo> ended_early(const ResultWaiters::Taken& taken, RESULT_CODE code,
                                        const char* text) {
    const RequestInfo request(taken.service, taken.req_id, "");
    auto result = std::make_unique<ResultInfo>(request, code);
    result->set_result_code(code, SOAP_RESULT_CODE_NONE, text);
    result->get_soap_fault().set_fault_string(request.get_soap_method().c_str());
    return result;
}

}  // namespace

struct TARNWICK_HIDDEN SyncClient::Impl {
    explicit Impl(MfpSoapClient& c) : client(c) {}
    MfpSoapClient& client;
    ProgressHandler progress;
    long long recent_call_ns = 0;  // how long the recent waits took

    // Hands the notices to the progress handler until the wait has ended;
    // false when the deadline (-1: none) came first.
    bool wait_for_end(ResultWaiters::Wait& wait, ResultWaiters::Taken& taken, long long spin_ns,
                      long long deadline);
    // The result of a wait that has ended.
    std::unique_ptr<ResultInfo> outcome(ResultWaiters::Taken& taken, int req_id);
};

SyncClient::SyncClient(MfpSoapClient& client) : impl_(std::make_unique<Impl>(client)) {}

SyncClient::~SyncClient() = default;

MfpSoapClient& SyncClient::client() const { return impl_->client; }

void SyncClient::set_progress_handler(ProgressHandler handler) {
    impl_->progress = std::move(handler);
}

std::unique_ptr<ResultInfo> SyncClient::call(const Operation& operation, unsigned int timeout_ms) {
    if (SoapThread::on_worker_thread()) {
        // The worker would wait for itself.
        LogManager::log().puts(Log::ERR, "SyncClient::call() refused inside a delivery");
        return nullptr;
    }
    MfpSoapClient& client = impl_->client;
    ResultWaiters& waiters = MfpSoapClientAccess::impl(client).waiters_;
    ResultWaiters::Wait wait;
    waiters.enter(wait);
    struct Leave {
        ResultWaiters& waiters;
        ResultWaiters::Wait& wait;
        ~Leave() { waiters.leave(wait); }
    } leave{waiters, wait};

    const int req_id = operation(client);
    if (req_id < 0) return nullptr;
    const long long start = now_ns();
    const long long deadline =
        timeout_ms == 0 ? -1 : start + static_cast<long long>(timeout_ms) * 1000000;
    const long long spin_ns = worker_spin::wait_spin_ns(impl_->recent_call_ns);
    struct Timed {
        long long start;
        long long& recent;
        ~Timed() { recent = worker_spin::next_recent_call_ns(recent, now_ns() - start); }
    } timed{start, impl_->recent_call_ns};
    ResultWaiters::Taken taken;
    if (!impl_->wait_for_end(wait, taken, spin_ns, deadline)) {
        client.cancel_request(req_id);
        return ended_early(taken, RESULT_CODE_TIMEOUT, "Timeout");
    }
    return impl_->outcome(taken, req_id);
}

bool SyncClient::Impl::wait_for_end(ResultWaiters::Wait& wait, ResultWaiters::Taken& taken,
                                    long long spin_ns, long long deadline) {
    MfpSoapClientAccess::Impl& impl = MfpSoapClientAccess::impl(client);
    ResultWaiters& waiters = impl.waiters_;
    for (;;) {
        const std::uint32_t seen = waiters.events(wait);
        const bool done = waiters.take(wait, taken);
        for (const std::unique_ptr<ResultInfo>& notice : taken.notices) {
            if (progress) progress(*notice);
        }
        taken.notices.clear();
        if (done) return true;
        if (!impl.thread_controler_.is_run()) {
            // A stop that ended before this request was bound to the wait
            // did not see it: it stays queued for the next start.
            if (!waiters.take(wait, taken)) taken.end = ResultWaiters::End::STOPPED;
            return true;
        }
        if (!waiters.wait_for_event(wait, seen, spin_ns, deadline)) return false;
    }
}

std::unique_ptr<ResultInfo> SyncClient::Impl::outcome(ResultWaiters::Taken& taken, int req_id) {
    switch (taken.end) {
        case ResultWaiters::End::CANCELLED:
            return ended_early(taken, RESULT_CODE_CANCEL, "Request cancelled");
        case ResultWaiters::End::STOPPED:
            // A request still queued would run after the next start, for no one.
            client.cancel_request(req_id);
            return ended_early(taken, RESULT_CODE_CANCEL, "Service stopped");
        default:
            return std::move(taken.final_result);
    }
}

}  // namespace tarnwick
