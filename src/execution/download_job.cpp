#include <cstdint>
#include <memory>
#include <string>

#include "execution/forwarding_callback.h"
#include "execution/job_request.h"
#include "network/local_file_error.h"
#include "platform/clock.h"
#include "tarnwick/execution.h"
#include "tarnwick/log.h"
#include "tarnwick/network.h"
#include "tarnwick/result.h"

namespace tarnwick {

namespace {

constexpr int kWaitStepMsec = 100;

// A request of the job: the download request's number and endpoint, the
// account copied from it, then the job id.
std::unique_ptr<RequestInfo> job_request_for(SERVICE_ID id, const RequestInfo& request,
                                             unsigned int job_id) {
    auto r = std::make_unique<RequestInfo>(id, request.get_req_id(), request.get_soap_uri());
    job_request::copy_param(*r, request, "UserName");
    job_request::copy_param(*r, request, "UserPassword");
    r->add_param("JobID", job_id, VT_UI4);
    return r;
}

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

std::uint64_t elapsed_since(std::uint64_t t0) {
    const std::uint64_t now = tick_count_ms();
    return now >= t0 ? now - t0 : t0 - now;
}

}  // namespace

bool SoapThread::download_document(RequestInfo& request) {
    Log& log = LogManager::log();
    log.puts(Log::FINE, "SoapThread::download_document()");

    auto call = [this](RequestInfo& r) {
        std::unique_ptr<ResultInfo> result(soap_function(r));
        return result ? std::move(result) : job_request::missing_result(r);
    };
    // The worker is told to stop, or was abandoned: the job ends as a
    // cancelled one, so that the device hears of it and stop_service is not
    // held up by a job that may wait for ever.
    auto give_up = [&request] {
        if (!request.is_cancel()) request.set_cancel(true);
    };

    bool transfer_ok = false;
    bool file_received = false;
    std::string local_path;
    std::unique_ptr<ResultInfo> latest;
    const ResultInfo_DownloadStatus* latest_status = nullptr;

    auto end = [&] {
        const char* outcome = request.is_cancel() ? "Cancel" : (transfer_ok ? "OK" : "NG");
        log.puts(Log::FINE, "SoapThread::download_document() %s", outcome);
        return transfer_ok;
    };

    // STEP.1: the request itself starts the job on the device.
    log.puts(Log::FINE, "SoapThread::download_document() STEP.1 - start download");
    std::unique_ptr<ResultInfo> start = call(request);
    if (start->get_result_code() != RESULT_CODE_SUCCESS) {
        log.puts(Log::ERR, "SoapThread::download_document() STEP.1 - ERR");
        deliver(*start);
        return end();
    }
    const auto* start_status = dynamic_cast<const ResultInfo_DownloadStatus*>(start.get());
    const unsigned int job_id = start_status ? start_status->get_job_id() : 0;

    // STEP.2: poll one interval after the start and after every "running".
    unsigned int interval = 0;
    if (!read_download_check_interval(interval)) give_up();
    log.puts(Log::FINE, "SoapThread::download_document() STEP.2 - wait[%u]msec", interval);
    std::uint64_t t0 = tick_count_ms();
    for (;;) {
        if (request.is_cancel()) break;
        if (!read_download_check_interval(interval)) {
            give_up();
            break;
        }
        if (elapsed_since(t0) < interval) {
            if (wait_for_stop(kWaitStepMsec)) give_up();
            continue;
        }
        std::unique_ptr<RequestInfo> poll =
            job_request_for(SERVICE_ID_GET_DOWNLOAD_STATUS, request, job_id);
        latest.reset();
        latest_status = nullptr;
        std::unique_ptr<ResultInfo> result = call(*poll);
        result->set_service_id(request.get_service_id());
        if (result->get_result_code() != RESULT_CODE_SUCCESS) {
            log.puts(Log::ERR, "SoapThread::download_document() STEP.2 - ERR");
            deliver(*result);
            return end();
        }
        latest = std::move(result);
        latest_status = dynamic_cast<const ResultInfo_DownloadStatus*>(latest.get());
        const std::string status = latest_status ? latest_status->get_job_status() : "";
        if (status == "running") {
            ResultInfo_DownloadProgress waiting(request, RESULT_CODE_SUCCESS);
            waiting.set_download_status(DAWNLOAD_STATUS_WAITING);
            deliver(waiting);
            if (!read_download_check_interval(interval)) give_up();
            log.puts(Log::FINE, "SoapThread::download_document() STEP.2 - wait[%u]msec", interval);
            t0 = tick_count_ms();
            continue;
        }
        if (status == "finish") {
            log.puts(Log::FINE, "SoapThread::download_document() STEP.2 - finish");
        } else {
            log.puts(Log::ERR, "SoapThread::download_document() STEP.2 - Job Error");
        }
        break;
    }
    const bool finished = latest_status != nullptr && latest_status->get_job_status() == "finish";
    const char* device_path = latest_status ? latest_status->get_path() : "";

    // STEP.3: fetch the prepared file.
    if (!request.is_cancel() && finished) {
        log.puts(Log::FINE, "SoapThread::download_document() STEP.3 - recv [%s]", device_path);
        HttpClient http(use_proxy_ && proxy_.is_use_proxy(), &proxy_);
        http.set_low_speed_limit(low_speed_bytes_, low_speed_seconds_);
        transfer_ok = http.connect(server_address_.c_str());
        if (transfer_ok) {
            local_path = ResultInfo_Download::get_download_path(download_dir_.c_str(), request);
            ResultInfo_DownloadProgress progress(request, RESULT_CODE_SUCCESS);
            ForwardingCallback through_gate([this](ResultInfo& r) { deliver(r); });
            transfer_ok =
                http.get_file(device_path, local_path.c_str(), through_gate, progress, request);
        }
        if (!transfer_ok) {
            std::unique_ptr<ResultInfo> failed =
                job_failure(request, RESULT_CODE_HTTP_ERROR, "HTTP - Get Command",
                            SOAP_RESULT_CODE_HTTP_ERROR, device_path);
            // Not the device's fault: the result names the local path instead.
            if (*http.get_local_file_error() != '\0') {
                set_local_file_error(*failed, http.get_local_file_error());
            }
            deliver(*failed);
            return end();
        }
        if (!request.is_cancel()) file_received = true;
    }

    // STEP.4: tell the device the job is over, then report.
    log.puts(Log::FINE, "SoapThread::download_document() STEP.4 - notify finish");
    std::unique_ptr<RequestInfo> finish =
        job_request_for(SERVICE_ID_FINISH_DOWNLOAD, request, job_id);
    const bool cancelled = !file_received && request.is_cancel();
    finish->add_param("JobResult", cancelled ? "cancel" : "finish", VT_BSTR);
    std::unique_ptr<ResultInfo> final_result = call(*finish);
    if (final_result->get_result_code() != RESULT_CODE_SUCCESS) {
        log.puts(Log::ERR, "SoapThread::download_document() STEP.4 - ERR");
        final_result->set_service_id(request.get_service_id());
        deliver(*final_result);
        return end();
    }
    // A job that ended without a file to fetch is a failure of the device,
    // whatever status text it ended with.
    if (!request.is_cancel() && latest_status != nullptr && !finished) {
        std::unique_ptr<ResultInfo> failed =
            job_failure(request, RESULT_CODE_SOAP_FAULT, "MFP Job Error",
                        SOAP_RESULT_CODE_DEVICE_ERROR, device_path);
        deliver(*failed);
        return end();
    }
    if (request.is_cancel()) final_result->set_result_code(RESULT_CODE_CANCEL, 0, nullptr);
    if (auto* download = dynamic_cast<ResultInfo_Download*>(final_result.get())) {
        download->set_request_info(request);
        if (!local_path.empty()) download->set_local_file_path(local_path.c_str());
    } else {
        final_result->set_service_id(request.get_service_id());
    }
    deliver(*final_result);
    return end();
}

}  // namespace tarnwick
