#include <algorithm>
#include <climits>

#include "client/mfp_soap_client_impl.h"
#include "tarnwick/client.h"
#include "tarnwick/execution.h"
#include "tarnwick/log.h"

namespace tarnwick {

bool MfpSoapClient::start_service(unsigned int /*count*/) {
    Log& log = LogManager::log();
    log.puts(Log::INFO, "### SOAP-START: MfpSoapClient::start_service()");
    if (!impl_->server_.is_valid()) {
        log.puts(Log::ERR, "Can't StartService: hostname is empty.");
        return false;
    }
    if (impl_->soap_namespace_.empty()) {
        log.puts(Log::ERR, "Can't StartService: SOAP-NAMESPACE is empty.");
        return false;
    }
    // One worker per successful start, whatever the caller asked for.
    return impl_->thread_controler_.start(*this, 1);
}

void MfpSoapClient::stop_service() {
    if (!impl_->thread_controler_.is_run()) return;
    Log& log = LogManager::log();
    log.puts(Log::INFO, "### SOAP-STOP: MfpSoapClient::stop_service()");
    // Requests still queued will not end before the next start: their
    // waiters get the cancel result. From inside a delivery that happens
    // first, since the client may be destroyed as soon as its worker gave
    // itself up.
    const bool inside_delivery = SoapThread::on_worker_thread();
    if (inside_delivery) impl_->waiters_.stop_all();
    impl_->thread_controler_.stop(static_cast<int>(impl_->stop_wait_msec_.load()));
    if (!inside_delivery) impl_->waiters_.stop_all();
    log.puts(Log::FINE, "MfpSoapClient::stop_service() ...done");
}

void MfpSoapClient::set_stop_wait_msec(unsigned int ms) {
    // Kept within what the worker's wait takes as a number of milliseconds.
    impl_->stop_wait_msec_.store(std::min(ms, static_cast<unsigned int>(INT_MAX)));
}

unsigned int MfpSoapClient::get_stop_wait_msec() const { return impl_->stop_wait_msec_.load(); }

bool MfpSoapClient::cancel_request(int req_id) {
    Log& log = LogManager::log();
    log.puts(Log::INFO, "### SOAP-API: MfpSoapClient::cancel_request(id[%d])", req_id);
    // A thread waiting for the request returns the cancel result at once.
    impl_->waiters_.cancel(req_id);
    if (impl_->queue_.cancel(req_id)) return true;
    bool found = impl_->thread_controler_.cancel_request(req_id);
    log.puts(Log::INFO, "MfpSoapClient::cancel_request() %s", found ? "OK" : "NG");
    return found;
}

}  // namespace tarnwick
