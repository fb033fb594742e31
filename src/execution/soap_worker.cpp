#include "execution/soap_worker.h"

#include <chrono>
#include <exception>
#include <memory>
#include <system_error>
#include <typeinfo>
#include <utility>

#include "execution/cpu_load.h"
#include "execution/download_job.h"
#include "execution/escaped_error.h"
#include "execution/exchange_hook.h"
#include "execution/result_waiters.h"
#include "execution/thumbnail_loop.h"
#include "execution/worker_log.h"
#include "execution/worker_spin.h"
#include "platform/com_error.h"
#include "platform/cpu_pause.h"
#include "result/operations.h"
#include "tarnwick/log.h"
#include "tarnwick/request.h"
#include "tarnwick/result.h"

namespace tarnwick {

namespace {
thread_local bool is_worker_thread = false;
}

bool SoapWorker::on_worker_thread() { return is_worker_thread; }

SoapWorker::SoapWorker() = default;

SoapWorker::~SoapWorker() {
    // The last reference may be dropped by the thread itself, at its very end.
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
}

void SoapWorker::bind(WorkSource& client) {
    publish_current(nullptr);
    gate_.bind(client);
}

bool SoapWorker::resume(const std::shared_ptr<SoapWorker>& worker) {
    std::shared_ptr<SoapWorker> self = worker;
    try {
        worker->thread_ = std::thread([self] {
            is_worker_thread = true;
            if (self->InitInstance()) self->Run();
            self->ExitInstance();
            self->mark_ended();
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

int SoapWorker::InitInstance() { return 1; }

int SoapWorker::ExitInstance() { return 0; }

void SoapWorker::mark_ended() {
    MutexLock lock(end_mutex_);
    ended_ = true;
    end_cv_.notify_all();
}

int SoapWorker::Run() {
    LogManager::log().puts(Log::FINE, "SoapThread::Run() START!");
    publish_current(nullptr);
    running_ = true;
    while (running_) {
        std::unique_ptr<RequestInfo> request = take_request();
        if (!request) break;
        final_delivered_ = false;
        try {
            perform(*request);
        } catch (...) {
            end_with_exception(*request, escaped_error(std::current_exception()));
        }
        publish_current(nullptr);
        end_wait(request->get_req_id());
        just_finished_ = true;
    }
    // The connection handle is the worker's own; it goes with the thread.
    exchange_.close();
    worker_log::puts(Log::FINE, "SoapThread::Run() Exit Thread!");
    return 0;
}

void SoapWorker::publish_current(RequestInfo* request) {
    LockGuard guard(lock_);
    current_ = request;
}

void SoapWorker::end_with_exception(RequestInfo& request, const ComError& error) {
    // A request whose final result went out has ended; a given-up worker
    // reports nothing.
    if (final_delivered_ || gate_.is_given_up()) return;
    try {
        deliver(exchange_.create_ExceptionResult(request, error));
    } catch (...) {
        // Not even the error result could be made: nothing is left to report with.
    }
}

std::unique_ptr<RequestInfo> SoapWorker::take_request() {
    // The gate is held while the worker waits: stop() sets the stop event before
    // it gives up, and the stop event wins the wait, so the gate is free again
    // at once.
    ClientGate::Access client(gate_);
    // Work found by the spin is taken without the event, which a request
    // queued during the spin did not signal.
    bool found = just_finished_ && client && spin_for_work(*client.client());
    just_finished_ = false;
    for (;;) {
        if (!client) return nullptr;
        Event::WaitResult woke = Event::WaitResult::SECOND;
        if (wake_.is_stopped()) {
            woke = Event::WaitResult::FIRST;  // the stop wins, as in the wait
        } else if (!found) {
            // Memory kept for a large answer goes after an idle second.
            const bool large = exchange_.kept_bytes() > kKeptWhileIdle;
            woke = Event::wait_first(stop_event_, client->queue_event(),
                                     large ? kIdleReleaseMsec : Event::INFINITE);
            if (woke == Event::WaitResult::TIMEOUT) release_idle_memory();
        }
        found = false;
        if (woke == Event::WaitResult::FIRST) {
            running_ = false;
            LogManager::log().puts(Log::FINE, "SoapThread::Run() ...stopping...");
            return nullptr;
        }
        if (woke != Event::WaitResult::SECOND) continue;
        std::unique_ptr<RequestInfo> request = client->pop_request();
        if (request == nullptr) continue;
        // What the exchange needs of the client is taken now, so that it never
        // reads the client's settings while the application changes them. The
        // device comes with the request, as its endpoint.
        client->take_settings(settings_);
        publish_current(request.get());
        return request;
    }
}

void SoapWorker::release_idle_memory() {
    const std::size_t held = exchange_.kept_bytes();
    exchange_.release_memory(kKeptWhileIdle);
    LogManager::log().puts(Log::FINE, "SoapThread::Run() idle: %zu bytes of answer buffer released",
                           held);
}

bool SoapWorker::spin_for_work(WorkSource& client) {
    const auto limit = std::chrono::microseconds(worker_spin::idle_spin_usec());
    // On a busy machine the spin would take the CPU of the thread that is
    // about to queue the next request.
    if (limit.count() <= 0 || cpu_load::busy()) return false;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + limit;
    // Only loads of two flags and the clock (no system call); a request
    // queued meanwhile sets no event.
    client.set_worker_spinning(true);
    bool found = false;
    for (;;) {
        found = client.has_request() || wake_.is_stopped();
        if (found) break;
        if (std::chrono::steady_clock::now() >= end) break;
        cpu_pause();
    }
    client.set_worker_spinning(false);
    // A request queued after the last look and before the flag went saw the
    // flag still set: it is seen here.
    found = found || client.has_request();
    worker_spin::record(found, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count());
    return found;
}

void SoapWorker::perform(RequestInfo& request) {
    switch (operations::row(request.get_service_id()).route) {
        case Route::EXCHANGE:
            simple_soap(request);
            break;
        case Route::DOWNLOAD_JOB:
            download_document(request);
            break;
        case Route::THUMBNAIL_LOOP:
            get_thumbnail(request);
            break;
    }
    exchange_hook::run_after(request);
}

bool SoapWorker::simple_soap(RequestInfo& request) {
    Log& log = LogManager::log();
    log.puts(Log::FINE, "SoapThread::simple_soap()");
    std::unique_ptr<ResultInfo> result = soap_function(request);
    if (!result) {
        if (gate_.is_given_up()) return false;
        log.puts(Log::FINE, "SoapThread::simple_soap() %s", "NG");
        return false;
    }
    bool ok = result->get_result_code() == RESULT_CODE_SUCCESS;
    deliver(std::move(result));
    log.puts(Log::FINE, "SoapThread::simple_soap() %s", ok ? "OK" : "NG");
    return ok;
}

std::unique_ptr<ResultInfo> SoapWorker::soap_function(RequestInfo& request) {
    return exchange_.soap_function(request);
}

bool SoapWorker::download_document(RequestInfo& request) {
    LogManager::log().puts(Log::FINE, "SoapThread::download_document()");
    return DownloadJob(*this, request).run();
}

bool SoapWorker::get_thumbnail(RequestInfo& request) { return ThumbnailLoop(*this, request).run(); }

void SoapWorker::deliver(std::unique_ptr<ResultInfo> result) {
    {
        ClientGate::Access client(gate_);
        // Handed over whole, without a copy, to a thread that waits for it.
        if (client && client->waiters().wants(result->get_req_id())) {
            if (!operations::is_notice(*result)) final_delivered_ = true;
            if (client->waiters().hand_over(result)) return;
        }
    }
    deliver(*result);
}

void SoapWorker::end_wait(int req_id) {
    ClientGate::Access client(gate_);
    if (client) client->waiters().ended(req_id);
}

void SoapWorker::deliver(ResultInfo& result) {
    ClientGate::Access client(gate_);
    if (!client) {
        worker_log::puts(Log::WARN,
                         "SoapThread::deliver() abandoned worker: result of reqID[%d] dropped",
                         result.get_req_id());
        return;
    }
    if (!operations::is_notice(result)) final_delivered_ = true;
    if (client->waiters().wants(result.get_req_id())) {
        // The result lives only for this delivery: the waiter gets a copy.
        std::unique_ptr<ResultInfo> copy = operations::copy_result(result);
        if (client->waiters().hand_over(copy)) return;
    }
    Callback& current = client->callback();
    // The default callback lives inside the client, which a delivery that
    // stops its own service may see destroyed; a copy of it (it is just a
    // window handle) belongs to this worker.
    Callback own_copy;
    const Callback* callback = &current;
    if (client->is_default_callback(current)) {
        own_copy = current;
        callback = &own_copy;
    }
    warn_unreceived(*client.client(), *callback, result);
    // Reset on every way out of the delivery.
    struct WindowInUse {
        std::atomic<ResultWindow*>& window;
        ~WindowInUse() { window.store(nullptr); }
    } in_use{delivering_window_};
    delivering_window_.store(callback->get_windows_handle());
    try {
        (*callback)(result);
    } catch (const std::exception& e) {
        LogManager::log().puts(Log::ERR, "SoapThread::deliver() callback of reqID[%d] threw: %s",
                               result.get_req_id(), e.what());
    } catch (...) {
        LogManager::log().puts(Log::ERR,
                               "SoapThread::deliver() callback of reqID[%d] threw a non-standard "
                               "exception",
                               result.get_req_id());
    }
}

void SoapWorker::warn_unreceived(WorkSource& client, const Callback& callback,
                                 const ResultInfo& result) {
    // A plain Callback without a window sends nothing; a derived one has
    // taken the delivery over.
    if (typeid(callback) != typeid(Callback) || callback.get_windows_handle() != nullptr) return;
    if (!client.first_unreceived_result()) return;
    LogManager::log().puts(Log::WARN,
                           "SoapThread::deliver() no callback or window set: result of "
                           "reqID[%d] dropped; call MfpSoapClient::set_callback() or "
                           "MfpSoapClient::set_callback_window_handle()",
                           result.get_req_id());
}

void SoapWorker::stop(bool wait, int wait_msec) {
    if (!thread_.joinable()) return;
    Log& log = LogManager::log();
    stop_event_.set();
    wake_.stop();
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Called from a delivery of this worker: it cannot wait for itself, so
        // it gives itself up and ends after the delivery, touching nothing.
        gate_.give_up_from_inside();
        worker_log::arm_exit_guard();
        thread_.detach();
        log.puts(Log::FINE, "SoapThread::stop() called from its own delivery: worker given up");
        return;
    }
    if (wait) {
        log.puts(Log::FINE, "SoapThread::stop() ... waiting for thread (max:%dmsec)", wait_msec);
        bool ended;
        {
            MutexLock lock(end_mutex_);
            ended = lock.wait_for(end_cv_, std::chrono::milliseconds(wait_msec),
                                  [this]() REQUIRES(end_mutex_) { return ended_; });
        }
        if (ended) {
            thread_.join();
            log.puts(Log::FINE, "SoapThread::stop() stopped");
        } else {
            // From this moment the worker takes no further step, also when the
            // delivery it is in returns before the gate is given up below.
            gate_.close();
            log.puts(Log::ERR, "SoapThread::stop() can't stop ...### KILL SOAP-THREAD!!! ###");
            {
                // A transfer under way stops at its next block.
                LockGuard guard(lock_);
                if (current_ != nullptr && !current_->is_cancel()) current_->set_cancel(true);
            }
            withdraw_delivery();
            // Waits for a delivery in progress; after it the worker takes no
            // further step.
            gate_.give_up();
            worker_log::arm_exit_guard();
            thread_.detach();
        }
    }
    log.puts(Log::FINE, "SoapThread::stop() threads done");
}

void SoapWorker::withdraw_delivery() {
    // Only a window of the library's own is known to hold messages it has
    // not begun to handle; any other delivery in progress is waited for.
    if (auto* queued = dynamic_cast<QueuedResultWindow*>(delivering_window_.load())) {
        queued->withdraw(thread_.get_id());
    }
}

int SoapWorker::get_current_req_id() {
    LockGuard guard(lock_);
    return current_ ? current_->get_req_id() : 0;
}

bool SoapWorker::cancel_request(int req_id) {
    Log& log = LogManager::log();
    log.puts(Log::INFO, "SoapThread::cancel_request(id[%d])", req_id);
    bool found = false;
    {
        LockGuard guard(lock_);
        if (current_ == nullptr) return false;
        if (current_->get_req_id() == req_id) {
            current_->set_cancel(true);
            found = true;
        }
    }
    if (found) wake_.poke();
    log.puts(Log::INFO, "SoapThread::cancel_request() %s", found ? "OK" : "NG");
    return found;
}

DevicePace& SoapWorker::device_pace(const std::string& endpoint) {
    // Another device's pace says nothing of this one.
    if (pace_.address != endpoint) pace_ = DevicePace{endpoint};
    return pace_;
}

bool SoapWorker::read_download_check_interval(unsigned int& ms) {
    ClientGate::Access client(gate_);
    if (!client) return false;
    ms = client->download_check_interval_msec();
    return true;
}

}  // namespace tarnwick
