#include <chrono>
#include <exception>
#include <memory>
#include <system_error>

#include "execution/soap_connector.h"
#include "platform/event.h"
#include "tarnwick/client.h"
#include "tarnwick/execution.h"
#include "tarnwick/log.h"

namespace tarnwick {

SoapThread::SoapThread() : stop_event_(std::make_unique<Event>()) {}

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
    std::lock_guard<std::mutex> gate(gate_);
    client_ = &client;
}

bool SoapThread::resume() {
    std::shared_ptr<SoapThread> self = shared_from_this();
    try {
        thread_ = std::thread([self] {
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

int SoapThread::Run() {
    Log& log = LogManager::log();
    log.puts(Log::FINE, "SoapThread::Run() START!");
    {
        LockGuard guard(lock_);
        delete current_;
        current_ = nullptr;
    }
    running_ = true;
    while (running_ && take_request()) {
        try {
            perform(*current_);
        } catch (const std::exception& e) {
            // Nothing may leave the worker's thread; the request ends unanswered.
            log.puts(Log::FATAL, "SoapThread::Run() request[%d] failed: %s", current_->get_req_id(),
                     e.what());
        }
        finish_current();
    }
    // The connection handle is the worker's own; it goes with the thread.
    connector_.reset();
    log.puts(Log::FINE, "SoapThread::Run() Exit Thread!");
    return 0;
}

bool SoapThread::take_request() {
    // The gate is held while the worker waits: stop() sets the stop event before
    // it takes the gate, and the stop event wins the wait, so the gate is free
    // again at once.
    std::lock_guard<std::mutex> gate(gate_);
    for (;;) {
        if (client_ == nullptr) return false;
        Event::WaitResult woke = Event::wait_first(*stop_event_, client_->get_queue_event());
        if (woke == Event::WaitResult::FIRST) {
            running_ = false;
            LogManager::log().puts(Log::FINE, "SoapThread::Run() ...stopping...");
            return false;
        }
        if (woke != Event::WaitResult::SECOND) continue;
        RequestInfo* request = client_->pop_request();
        if (request == nullptr) continue;
        {
            LockGuard guard(lock_);
            current_ = request;
        }
        // What the exchange needs of the client is taken now, so that it never
        // reads the client after the gate is released.
        soap_namespace_ = client_->get_soap_namespace();
        response_timeout_ = client_->get_response_timeout_msec();
        download_dir_ = client_->get_download_dir();
        low_speed_bytes_ = client_->get_download_low_speed_bytes();
        low_speed_seconds_ = client_->get_download_low_speed_seconds();
        server_address_ = client_->get_server().get_ip_with_port();
        use_proxy_ = client_->is_enable_proxy();
        if (use_proxy_) proxy_ = client_->get_proxy_info();
        return true;
    }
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
    Callback* callback = nullptr;
    Callback own_copy;
    {
        std::lock_guard<std::mutex> gate(gate_);
        if (client_ == nullptr) {
            LogManager::log().puts(Log::WARN,
                                   "SoapThread::deliver() abandoned worker: result of "
                                   "reqID[%d] dropped",
                                   result.get_req_id());
            return;
        }
        Callback& current = client_->get_callback();
        // The default callback lives inside the client, which may be destroyed
        // while the delivery blocks; a copy of it (it is just a window handle)
        // belongs to this worker.
        if (client_->is_default_callback(current)) {
            own_copy = current;
            callback = &own_copy;
        } else {
            callback = &current;
        }
    }
    (*callback)(result);
}

void SoapThread::stop(bool wait) {
    if (!thread_.joinable()) return;
    Log& log = LogManager::log();
    stop_event_->set();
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
            log.puts(Log::ERR, "SoapThread::stop() can't stop ...### KILL SOAP-THREAD!!! ###");
            {
                // Once the gate is ours the worker is not touching the client, and
                // it never will again.
                std::lock_guard<std::mutex> gate(gate_);
                client_ = nullptr;
                abandoned_ = true;
            }
            thread_.detach();
        }
    }
    log.puts(Log::FINE, "SoapThread::stop() threads done");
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
    log.puts(Log::INFO, "SoapThread::cancel_request() %s", found ? "OK" : "NG");
    return found;
}

bool SoapThread::read_download_check_interval(unsigned int& ms) {
    std::lock_guard<std::mutex> gate(gate_);
    if (client_ == nullptr) return false;
    ms = client_->get_download_check_interval_msec();
    return true;
}

bool SoapThread::wait_for_stop(int ms) {
    if (!stop_event_->wait(ms)) return false;
    // The wait consumed the signal; Run still has to see it.
    stop_event_->set();
    return true;
}

}  // namespace tarnwick
