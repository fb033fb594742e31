#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <typeinfo>

#include "execution/client_gate.h"
#include "execution/endpoint_address.h"
#include "execution/soap_connector.h"
#include "execution/work_source.h"
#include "execution/worker_log.h"
#include "execution/worker_spin.h"
#include "execution/worker_wake.h"
#include "platform/com_error.h"
#include "platform/event.h"
#include "tarnwick/execution.h"
#include "tarnwick/log.h"
#include "tarnwick/request.h"
#include "tarnwick/result.h"

namespace tarnwick {

namespace {
thread_local bool is_worker_thread = false;
}

bool SoapThread::on_worker_thread() { return is_worker_thread; }

SoapThread::SoapThread()
    : gate_(std::make_unique<ClientGate>()),
      stop_event_(std::make_unique<Event>()),
      wake_(std::make_unique<WorkerWake>()) {}

SoapThread::~SoapThread() {
    // The last reference may be dropped by the thread itself, at its very end.
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    delete current_;
}

void SoapThread::set_mfp_soap_client(MfpSoapClient& client) {
    {
        LockGuard guard(lock_);
        delete current_;
        current_ = nullptr;
    }
    gate_->bind(work_source(client));
}

bool SoapThread::resume() {
    std::shared_ptr<SoapThread> self = shared_from_this();
    try {
        thread_ = std::thread([self] {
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

int SoapThread::InitInstance() { return 1; }

int SoapThread::ExitInstance() { return 0; }

void SoapThread::mark_ended() {
    std::lock_guard<std::mutex> lock(end_mutex_);
    ended_ = true;
    end_cv_.notify_all();
}

bool SoapThread::is_abandoned() const { return gate_->is_given_up(); }

int SoapThread::Run() {
    LogManager::log().puts(Log::FINE, "SoapThread::Run() START!");
    {
        LockGuard guard(lock_);
        delete current_;
        current_ = nullptr;
    }
    running_ = true;
    while (running_ && take_request()) {
        RequestInfo& request = *current_;
        final_delivered_ = false;
        try {
            perform(request);
        } catch (const std::bad_alloc&) {
            end_with_exception(request, ComError(0x8007000Eu));
        } catch (const ComError& error) {
            end_with_exception(request, error);
        } catch (const std::exception& e) {
            end_with_exception(request, ComError(ComError::kUnspecified, e.what()));
        } catch (...) {
            end_with_exception(request, ComError(ComError::kUnspecified));
        }
        finish_current();
        just_finished_ = true;
    }
    // The connection handle is the worker's own; it goes with the thread.
    connector_.reset();
    worker_log::puts(Log::FINE, "SoapThread::Run() Exit Thread!");
    return 0;
}

void SoapThread::end_with_exception(RequestInfo& request, const ComError& error) {
    // A request whose final result went out has ended; a given-up worker
    // reports nothing.
    if (final_delivered_ || gate_->is_given_up()) return;
    try {
        std::unique_ptr<ResultInfo> result(create_ExceptionResult(request, error));
        deliver(*result);
    } catch (...) {
        // Not even the error result could be made: nothing is left to report with.
    }
}

bool SoapThread::take_request() {
    // The gate is held while the worker waits: stop() sets the stop event before
    // it gives up, and the stop event wins the wait, so the gate is free again
    // at once.
    ClientGate::Access client(*gate_);
    if (just_finished_ && client) spin_for_work(*client.client());
    just_finished_ = false;
    for (;;) {
        if (!client) return false;
        Event::WaitResult woke = Event::wait_first(*stop_event_, client->queue_event());
        if (woke == Event::WaitResult::FIRST) {
            running_ = false;
            LogManager::log().puts(Log::FINE, "SoapThread::Run() ...stopping...");
            return false;
        }
        if (woke != Event::WaitResult::SECOND) continue;
        std::unique_ptr<RequestInfo> request = client->pop_request();
        if (request == nullptr) continue;
        const RequestInfo& taken = *request;
        {
            LockGuard guard(lock_);
            current_ = request.release();
        }
        // What the exchange needs of the client is taken now, so that it never
        // reads the client's settings while the application changes them. The
        // device address comes with the request, as its endpoint.
        WorkSettings settings;
        client->take_settings(settings);
        soap_namespace_ = std::move(settings.soap_namespace);
        response_timeout_ = settings.response_timeout_msec;
        max_response_bytes_ = settings.max_response_bytes;
        keep_alive_ = settings.keep_alive;
        download_dir_ = std::move(settings.download_dir);
        low_speed_bytes_ = settings.low_speed_bytes;
        low_speed_seconds_ = settings.low_speed_seconds;
        server_address_ = endpoint_address(taken.get_soap_uri());
        use_proxy_ = settings.use_proxy;
        if (use_proxy_) proxy_ = settings.proxy;
        return true;
    }
}

void SoapThread::spin_for_work(WorkSource& client) {
    const auto limit = std::chrono::microseconds(worker_spin::idle_spin_usec());
    if (limit.count() <= 0) return;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + limit;
    // Only loads of two flags and the clock (no system call); the wait that
    // follows consumes the signals.
    bool found = false;
    for (;;) {
        found = client.has_request() || wake_->is_stopped();
        if (found) break;
        if (std::chrono::steady_clock::now() >= end) break;
        worker_spin::pause();
    }
    worker_spin::record(found, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count());
}

void SoapThread::perform(RequestInfo& request) {
    SERVICE_ID id = request.get_service_id();
    if (id < SERVICE_ID_DOC_DOWNLOAD) {
        simple_soap(request);
    } else if (id == SERVICE_ID_DOC_DOWNLOAD || id == SERVICE_ID_DOC_GET_PREVIEW) {
        download_document(request);
    } else if (id == SERVICE_ID_DOC_GET_THUMBNAIL) {
        get_thumbnail(request);
    } else {
        simple_soap(request);
    }
}

void SoapThread::finish_current() {
    LockGuard guard(lock_);
    delete current_;
    current_ = nullptr;
}

void SoapThread::deliver(ResultInfo& result) {
    ClientGate::Access client(*gate_);
    if (!client) {
        worker_log::puts(Log::WARN,
                         "SoapThread::deliver() abandoned worker: result of reqID[%d] dropped",
                         result.get_req_id());
        return;
    }
    if (result.get_service_id() != SERVICE_ID_DOWNLOAD_PROGRESS) final_delivered_ = true;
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

void SoapThread::warn_unreceived(WorkSource& client, const Callback& callback,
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

void SoapThread::stop(bool wait) {
    if (!thread_.joinable()) return;
    Log& log = LogManager::log();
    stop_event_->set();
    wake_->stop();
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Called from a delivery of this worker: it cannot wait for itself, so
        // it gives itself up and ends after the delivery, touching nothing.
        gate_->give_up_from_inside();
        worker_log::arm_exit_guard();
        thread_.detach();
        log.puts(Log::FINE, "SoapThread::stop() called from its own delivery: worker given up");
        return;
    }
    if (wait) {
        log.puts(Log::FINE, "SoapThread::stop() ... waiting for thread (max:%dmsec)",
                 STOP_WAIT_MSEC);
        bool ended;
        {
            std::unique_lock<std::mutex> lock(end_mutex_);
            ended = end_cv_.wait_for(lock, std::chrono::milliseconds(STOP_WAIT_MSEC),
                                     [this] { return ended_; });
        }
        if (ended) {
            thread_.join();
            log.puts(Log::FINE, "SoapThread::stop() stopped");
        } else {
            // From this moment the worker takes no further step, also when the
            // delivery it is in returns before the gate is given up below.
            gate_->close();
            log.puts(Log::ERR, "SoapThread::stop() can't stop ...### KILL SOAP-THREAD!!! ###");
            {
                // A transfer under way stops at its next block.
                LockGuard guard(lock_);
                if (current_ != nullptr && !current_->is_cancel()) current_->set_cancel(true);
            }
            withdraw_delivery();
            // Waits for a delivery in progress; after it the worker takes no
            // further step.
            gate_->give_up();
            worker_log::arm_exit_guard();
            thread_.detach();
        }
    }
    log.puts(Log::FINE, "SoapThread::stop() threads done");
}

void SoapThread::withdraw_delivery() {
    // Only a window of the library's own is known to hold messages it has
    // not begun to handle; any other delivery in progress is waited for.
    if (auto* queued = dynamic_cast<QueuedResultWindow*>(delivering_window_.load())) {
        queued->withdraw(thread_.get_id());
    }
}

int SoapThread::get_current_req_id() {
    LockGuard guard(lock_);
    return current_ ? current_->get_req_id() : 0;
}

bool SoapThread::cancel_request(int req_id) {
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
    if (found) wake_->poke();
    log.puts(Log::INFO, "SoapThread::cancel_request() %s", found ? "OK" : "NG");
    return found;
}

void SoapThread::wake() { wake_->poke(); }

bool SoapThread::read_download_check_interval(unsigned int& ms) {
    ClientGate::Access client(*gate_);
    if (!client) return false;
    ms = client->download_check_interval_msec();
    return true;
}

}  // namespace tarnwick
