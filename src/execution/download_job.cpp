#include "execution/download_job.h"

#include <chrono>
#include <memory>
#include <string>

#include "execution/exchange_report.h"
#include "execution/forwarding_callback.h"
#include "execution/job_request.h"
#include "execution/soap_worker.h"
#include "network/endpoint.h"
#include "result/local_file_error.h"
#include "tarnwick/log.h"
#include "tarnwick/network.h"

namespace tarnwick {

namespace {

// A failure the job reports itself, in the shape of a device fault.
std::unique_ptr<ResultInfo> job_failure(const RequestInfo& request, RESULT_CODE code,
                                        const char* fault_string, SOAP_RESULT_CODE error_code,
                                        const char* message) {
    auto result = std::make_unique<ResultInfo>(request, code);
    SoapFault& fault = result->get_soap_fault();
    fault.set_fault_code("SOAP-ENV:Server");
    fault.set_fault_string(fault_string);
    fault.set_error_code(error_code);
    fault.set_error_msg(message);
    return result;
}

}  // namespace

DownloadJob::DownloadJob(SoapWorker& worker, RequestInfo& request)
    : worker_(worker),
      request_(request),
      schedule_(worker.settings().poll_schedule, worker.device_pace(request.get_soap_uri())) {}

// The match is exact, so "Finish" counts as OTHER, which poll() treats as a job error.
DownloadJob::JobStatus DownloadJob::status_of(const std::string& text) {
    if (text == "running") return JobStatus::RUNNING;
    if (text == "finish") return JobStatus::FINISH;
    if (text == "error") return JobStatus::ERROR;
    return JobStatus::OTHER;
}

// The return value tells whether the transfer went through, not whether the whole job did: it
// stays true when the finish call after a good transfer fails.
bool DownloadJob::run() {
    State state = State::START;
    while (state != State::DONE) {
        // A given-up worker takes no further step and writes nothing more.
        if (worker_.is_given_up()) return transfer_ok_;
        switch (state) {
            case State::START:
                state = start();
                break;
            case State::WAIT:
                state = wait();
                break;
            case State::POLL:
                state = poll();
                break;
            case State::TRANSFER:
                state = transfer();
                break;
            case State::FINISH:
                state = finish();
                break;
            case State::DELIVER:
                state = deliver_final();
                break;
            case State::DONE:
                break;
        }
    }
    // DONE is also how a step bails out after a give-up, so this is tested again before the
    // outcome is logged.
    if (worker_.is_given_up()) return transfer_ok_;
    const char* outcome = request_.is_cancel() ? "Cancel" : (transfer_ok_ ? "OK" : "NG");
    LogManager::log().puts(Log::FINE, "SoapThread::download_document() %s", outcome);
    return transfer_ok_;
}

// The steps use the result without a null test, so a missing one is replaced here.
std::unique_ptr<ResultInfo> DownloadJob::call(RequestInfo& request) {
    std::unique_ptr<ResultInfo> result = worker_.soap_function(request);
    return result ? std::move(result) : job_request::missing_result(request);
}

std::unique_ptr<RequestInfo> DownloadJob::job_request(SERVICE_ID id) const {
    // The download request's number and endpoint, the account copied from it,
    // then the job id.
    auto r = std::make_unique<RequestInfo>(id, request_.get_req_id(), request_.get_soap_uri());
    job_request::copy_param(*r, request_, "UserName");
    job_request::copy_param(*r, request_, "UserPassword");
    r->add_param("JobID", job_id_, VT_UI4);
    return r;
}

// The only way into DELIVER, which is why deliver_final() can use final_ without a test.
DownloadJob::State DownloadJob::end_with(std::unique_ptr<ResultInfo> result) {
    final_ = std::move(result);
    return State::DELIVER;
}

// Turns a stop into a cancel, so that finish() treats both alike, towards the device and in the
// result.
void DownloadJob::stop_as_cancel() {
    if (!request_.is_cancel()) request_.set_cancel(true);
}

bool DownloadJob::restart_wait() {
    if (!worker_.read_download_check_interval(interval_)) return false;
    LogManager::log().puts(Log::FINE, "SoapThread::download_document() STEP.2 - wait[%u]msec",
                           interval_);
    schedule_.running(WorkerWake::Clock::now());
    return true;
}

// STEP.1: the request itself starts the job on the device.
DownloadJob::State DownloadJob::start() {
    LogManager::log().puts(Log::FINE, "SoapThread::download_document() STEP.1 - start download");
    std::unique_ptr<ResultInfo> started = call(request_);
    if (started->get_result_code() != RESULT_CODE_SUCCESS) {
        if (worker_.is_given_up()) return State::DONE;
        LogManager::log().puts(Log::ERR, "SoapThread::download_document() STEP.1 - ERR");
        return end_with(std::move(started));
    }
    if (const auto* status = dynamic_cast<const ResultInfo_DownloadStatus*>(started.get())) {
        job_id_ = status->get_job_id();
    }
    schedule_.started(WorkerWake::Clock::now());
    return restart_wait() ? State::WAIT : State::DONE;
}

bool DownloadJob::ends_wait() {
    if (request_.is_cancel()) return true;
    if (!worker_.waker().is_stopped()) return false;
    stop_as_cancel();
    return true;
}

// STEP.2: the first of the next poll's time, a cancel and a stop. The
// interval is read again whenever the wait is woken, so a changed one counts
// from the last poll.
DownloadJob::State DownloadJob::wait() {
    for (;;) {
        if (ends_wait()) return State::FINISH;
        if (!worker_.read_download_check_interval(interval_)) return State::DONE;
        const auto due = schedule_.due(interval_);
        if (WorkerWake::Clock::now() >= due) return State::POLL;
        worker_.waker().wait_until(due);
    }
}

DownloadJob::State DownloadJob::poll() {
    Log& log = LogManager::log();
    std::unique_ptr<RequestInfo> request = job_request(SERVICE_ID_GET_DOWNLOAD_STATUS);
    latest_.reset();
    status_ = JobStatus::NONE;
    device_path_.clear();
    schedule_.polling(WorkerWake::Clock::now());
    std::unique_ptr<ResultInfo> result = call(*request);
    if (worker_.is_given_up()) return State::DONE;
    result->set_service_id(request_.get_service_id());
    if (result->get_result_code() != RESULT_CODE_SUCCESS) {
        log.puts(Log::ERR, "SoapThread::download_document() STEP.2 - ERR");
        return end_with(std::move(result));
    }
    latest_ = std::move(result);
    const auto* status = dynamic_cast<const ResultInfo_DownloadStatus*>(latest_.get());
    status_ = status ? status_of(status->get_job_status()) : JobStatus::OTHER;
    if (status) device_path_ = status->get_path();
    switch (status_) {
        case JobStatus::RUNNING: {
            ResultInfo_DownloadProgress waiting(request_, RESULT_CODE_SUCCESS);
            waiting.set_download_status(DAWNLOAD_STATUS_WAITING);
            worker_.deliver(waiting);
            return restart_wait() ? State::WAIT : State::DONE;
        }
        case JobStatus::FINISH:
            schedule_.finished();
            log.puts(Log::FINE, "SoapThread::download_document() STEP.2 - finish");
            return State::TRANSFER;
        default:
            log.puts(Log::ERR, "SoapThread::download_document() STEP.2 - Job Error");
            return State::FINISH;
    }
}

// STEP.3: fetch the prepared file.
DownloadJob::State DownloadJob::transfer() {
    if (request_.is_cancel()) return State::FINISH;
    LogManager::log().puts(Log::FINE, "SoapThread::download_document() STEP.3 - recv [%s]",
                           device_path_.c_str());
    const WorkSettings& settings = worker_.settings();
    HttpClient http(settings.use_proxy && settings.proxy.is_use_proxy(), &settings.proxy);
    http.set_low_speed_limit(settings.low_speed_bytes, settings.low_speed_seconds);
    http.set_max_download_bytes(settings.max_download_bytes);
    http.set_download_timeout_msec(settings.download_timeout_msec);
    // The web server of the device the request was made for, whatever the
    // client's server is now. An endpoint that does not read leaves no
    // server, which connect refuses.
    Endpoint device;
    Endpoint::parse_url(request_.get_soap_uri(), device);
    http.set_https(device.is_https(), settings.tls.ca_file.c_str(),
                   settings.tls.pinned_public_key.c_str());
    transfer_ok_ = http.connect(device.authority().c_str());
    if (transfer_ok_) {
        local_path_ =
            ResultInfo_Download::get_download_path(settings.download_dir.c_str(), request_);
        ResultInfo_DownloadProgress progress(request_, RESULT_CODE_SUCCESS);
        // A worker given up from its own thread (a stop from a log output)
        // has no cancel set for it: the transfer is stopped here, at its next
        // block, instead of fetching the whole file for nobody.
        ForwardingCallback through_gate([this](ResultInfo& r) {
            if (worker_.is_given_up()) {
                stop_as_cancel();
                return;
            }
            worker_.deliver(r);
        });
        const ExchangeStopwatch watch;
        transfer_ok_ = http.get_file(device_path_.c_str(), local_path_.c_str(), through_gate,
                                     progress, request_);
        if (settings.observer != nullptr) {
            exchange_report::file(*settings.observer, http.get_last_transfer(), request_,
                                  local_path_, watch);
        }
        // Only a file put in place whole is reported (a cancelled one is not).
        if (!http.is_file_stored()) local_path_.clear();
    }
    if (worker_.is_given_up()) return State::DONE;
    if (!transfer_ok_) return end_with(transfer_failure(http));
    if (http.is_file_stored()) file_received_ = true;
    return State::FINISH;
}

std::unique_ptr<ResultInfo> DownloadJob::transfer_failure(const HttpClient& http) const {
    // Asked first, because a limit that was hit decides the result codes. The size limit gives a
    // client error in both the result and the fault; any other limit gives a timeout in the result
    // and an HTTP error in the fault.
    const HttpClient::LIMIT limit = http.get_limit_hit();
    if (limit != HttpClient::LIMIT_NONE) {
        // A bound of this side, not a fault of the device: the message names
        // the setting, then the device's path.
        const std::string message = std::string(http.get_limit_error()) + ": " + device_path_;
        return job_failure(
            request_,
            limit == HttpClient::LIMIT_SIZE ? RESULT_CODE_CLIENT_ERROR : RESULT_CODE_TIMEOUT,
            "HTTP - Get Command",
            limit == HttpClient::LIMIT_SIZE ? SOAP_RESULT_CODE_CLIENT_ERROR
                                            : SOAP_RESULT_CODE_HTTP_ERROR,
            message.c_str());
    }
    std::unique_ptr<ResultInfo> failed =
        job_failure(request_, RESULT_CODE_HTTP_ERROR, "HTTP - Get Command",
                    SOAP_RESULT_CODE_HTTP_ERROR, device_path_.c_str());
    // Not the device's fault: the result names the local path instead.
    if (*http.get_local_file_error() != '\0') {
        set_local_file_error(*failed, http.get_local_file_error());
    }
    return failed;
}

// STEP.4: tell the device the job is over, then report.
DownloadJob::State DownloadJob::finish() {
    Log& log = LogManager::log();
    log.puts(Log::FINE, "SoapThread::download_document() STEP.4 - notify finish");
    std::unique_ptr<RequestInfo> request = job_request(SERVICE_ID_FINISH_DOWNLOAD);
    // A cancel that comes after the file was stored no longer counts for the device: it is told
    // "finish", while the result below still gets the cancel code.
    const bool cancelled = !file_received_ && request_.is_cancel();
    request->add_param("JobResult", cancelled ? "cancel" : "finish", VT_BSTR);
    std::unique_ptr<ResultInfo> result = call(*request);
    if (worker_.is_given_up()) return State::DONE;
    if (result->get_result_code() != RESULT_CODE_SUCCESS) {
        log.puts(Log::ERR, "SoapThread::download_document() STEP.4 - ERR");
        result->set_service_id(request_.get_service_id());
        return end_with(std::move(result));
    }
    // A job that ended without a file to fetch is a failure of the device,
    // whatever status text it ended with.
    if (!request_.is_cancel() && latest_ != nullptr && status_ != JobStatus::FINISH) {
        return end_with(job_failure(request_, RESULT_CODE_SOAP_FAULT, "MFP Job Error",
                                    SOAP_RESULT_CODE_DEVICE_ERROR, device_path_.c_str()));
    }
    if (request_.is_cancel()) result->set_result_code(RESULT_CODE_CANCEL, 0, nullptr);
    // Only a download result can carry the request's details and the local path; any other type
    // just gets the download's service id.
    if (auto* download = dynamic_cast<ResultInfo_Download*>(result.get())) {
        download->set_request_info(request_);
        // Empty when no file was stored, in which case the result is left without a path.
        if (!local_path_.empty()) download->set_local_file_path(local_path_.c_str());
    } else {
        result->set_service_id(request_.get_service_id());
    }
    return end_with(std::move(result));
}

DownloadJob::State DownloadJob::deliver_final() {
    // Let go of: a thread that waits for it takes it without a copy.
    worker_.deliver(std::move(final_));
    return State::DONE;
}

}  // namespace tarnwick
