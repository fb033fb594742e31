#include "execution/soap_exchange.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "execution/client_gate.h"
#include "execution/escaped_error.h"
#include "execution/exchange_hook.h"
#include "execution/exchange_report.h"
#include "execution/soap_connector.h"
#include "execution/soap_envelope.h"
#include "execution/soap_log.h"
#include "execution/soap_response.h"
#include "execution/work_source.h"
#include "platform/com_error.h"
#include "result/list_answer_reader.h"
#include "tarnwick/log.h"
#include "tarnwick/result.h"

namespace tarnwick {

namespace {

// The proxy the request goes through, null while the client's option is off.
const ProxyInfo* proxy_of(const WorkSettings& settings) {
    return settings.use_proxy ? &settings.proxy : nullptr;
}

// A fault comes with HTTP 500; a 500 that is no SOAP envelope is the
// device's (or a proxy's) error page and fails with its status, as the other
// HTTP errors do.
void load_answer(SoapResponse& response, std::string& answer, long status) {
    try {
        response.load_in_place(answer);
    } catch (const ComError&) {
        if (status < 200 || status > 299) {
            throw ComError(ComError::kUnspecified, "HTTP status " + std::to_string(status));
        }
        throw;
    }
}

}  // namespace

SoapExchange::SoapExchange(const ClientGate& gate, const WorkSettings& settings)
    : gate_(gate), settings_(settings) {}

SoapExchange::~SoapExchange() = default;

void SoapExchange::close() { connector_.reset(); }

std::size_t SoapExchange::kept_bytes() const {
    return connector_ ? connector_->buffer_capacity() : 0;
}

std::size_t SoapExchange::release_memory(std::size_t keep) {
    return connector_ ? connector_->release_memory(keep) : 0;
}

std::unique_ptr<ResultInfo> SoapExchange::soap_function(RequestInfo& request) {
    // A given-up worker sends nothing more to the device.
    if (gate_.is_given_up()) return nullptr;
    Log& log = LogManager::log();
    log.puts(Log::FINE, "SoapThread::soap_function() Req(srvID[%d]reqID[%d]) Method[%s] start",
             request.get_service_id(), request.get_req_id(), request.get_soap_method().c_str());
    if (!connector_) {
        try {
            connector_ = std::make_unique<SoapConnector>();
        } catch (const ComError&) {
            log.puts(Log::ERR, "SoapThread::soap_function() Cannot create SoapClient.");
            return nullptr;
        }
    }

    std::unique_ptr<ResultInfo> result;
    SoapResponse response;
    try {
        exchange_hook::run(request);
        const std::string envelope = build_soap_envelope(request, settings_.soap_namespace);
        SoapConnector::Options options;
        options.timeout_ms = settings_.response_timeout_msec;
        options.max_response_bytes = settings_.max_response_bytes;
        options.keep_alive = settings_.keep_alive;
        options.tls = &settings_.tls;
        // The long lists are read in one pass over the answer, as it comes
        // and without a tree, unless the answer is to be logged as the tree
        // prints it.
        std::optional<ListAnswerFeed> feed;
        const std::function<void(const std::string&)> grown = [&feed](const std::string& so_far) {
            feed->grown(so_far.data(), so_far.size());
        };
        if (!log.would_write(Log::INFO) && ListAnswerReader::reads(request.get_service_id())) {
            feed.emplace(request);
            options.on_grown = &grown;
        }
        std::string& answer = post(request, envelope, options);
        // Given up while the device answered: the answer is not wanted, nor
        // its log lines.
        if (gate_.is_given_up()) return nullptr;
        if (feed) result = feed->finish(answer.data(), answer.size());
        if (!result) result = read_tree(request, response, answer);
    } catch (const std::exception&) {
        // Whatever escapes the exchange still ends it with a result.
        result = create_ExceptionResult(request, escaped_error(std::current_exception()));
    }
    if (!result) {
        // Only a service without a result class gets here; the factory logged it.
        log.puts(Log::FINE, "SoapThread::soap_function() %s", "NG");
        return nullptr;
    }

    bool ok = result->get_result_code() == RESULT_CODE_SUCCESS;
    if (!ok && *result->get_fault_string() == '\0') {
        result->get_soap_fault().set_fault_string(request.get_soap_method().c_str());
    }
    log.puts(Log::FINE, "SoapThread::soap_function() %s", ok ? "OK" : "NG");
    return result;
}

std::string& SoapExchange::post(const RequestInfo& request, const std::string& envelope,
                                const SoapConnector::Options& options) {
    ExchangeObserver* observer = settings_.observer;
    if (observer == nullptr) {
        return connector_->post(request.get_soap_uri(), request.get_soap_method(), envelope,
                                options, proxy_of(settings_));
    }
    const ExchangeStopwatch watch;
    SoapExchangeRecord record;
    const auto report = [&](const std::string& error) {
        const SoapConnector::AnswerFacts facts = connector_->answer_facts();
        record.service_id = request.get_service_id();
        record.request_id = request.get_req_id();
        record.endpoint = request.get_soap_uri();
        record.soap_action = request.get_soap_method();
        record.request = envelope;
        record.request_content_type = SoapConnector::kContentType;
        record.http_status = facts.status;
        record.content_type = facts.content_type;
        record.content_length = facts.content_length;
        record.answer = connector_->answer();
        record.error = error;
        record.timing = watch.timing();
        exchange_report::soap(*observer, record);
    };
    try {
        std::string& answer = connector_->post(request.get_soap_uri(), request.get_soap_method(),
                                               envelope, options, proxy_of(settings_));
        report(std::string());
        return answer;
    } catch (const std::exception& error) {
        report(error.what());
        throw;
    }
}

std::unique_ptr<ResultInfo> SoapExchange::read_tree(RequestInfo& request, SoapResponse& response,
                                                    std::string& answer) {
    Log& log = LogManager::log();
    // Parsed in place, in the connector's kept buffer.
    load_answer(response, answer, connector_->status());
    // The response is turned back into text only when a line would be written.
    if (log.would_write(Log::INFO)) {
        // Besides the password elements, the secrets this request carried,
        // wherever a device echoes them.
        std::string text = mask_password_elements(response.envelope_text());
        mask_secrets(text, request_secrets(request, proxy_of(settings_)));
        write_recv_log(text);
    }
    if (response.fault()) {
        log.puts(Log::WARN, "SoapThread::soap_function() SOAP FAULT");
        return create_SoapFaultResult(request, response);
    }
    std::unique_ptr<ResultInfo> result(ResultInfo::create_result_info(request));
    if (result) result->load_xml(response.body());
    return result;
}

std::unique_ptr<ResultInfo> SoapExchange::create_SoapFaultResult(RequestInfo& request,
                                                                 const SoapResponse& response) {
    Log& log = LogManager::log();
    auto result = std::make_unique<ResultInfo>(request, RESULT_CODE_SOAP_FAULT);
    // A reader error raised here ends the exchange as a failed one.
    if (result->load_fault(response.fault())) {
        if (log.would_write(Log::WARN)) {
            // The device's texts, with the request's secrets masked.
            const std::vector<std::string> secrets = request_secrets(request, proxy_of(settings_));
            std::string code = result->get_fault_code();
            std::string text = result->get_fault_string();
            std::string message = result->get_error_msg();
            for (std::string* field : {&code, &text, &message}) mask_secrets(*field, secrets);
            log.puts(Log::WARN,
                     "SoapThread::create_SoapFaultResult() - Fault(Code[%s]String[%s]) "
                     "Detail(Code[%d]Msg[%s])",
                     code.c_str(), text.c_str(), static_cast<int>(result->get_error_code()),
                     message.c_str());
        }
    } else {
        log.puts(Log::ERR, "SoapThread::create_SoapFaultResult() - ResultInfo::load_fault()");
    }
    return result;
}

std::unique_ptr<ResultInfo> SoapExchange::create_ExceptionResult(RequestInfo& request,
                                                                 const ComError& error) {
    RESULT_CODE code = RESULT_CODE_CLIENT_ERROR;
    std::string text;
    switch (error.code()) {
        case ComError::kConnectorTimeout:
            code = RESULT_CODE_TIMEOUT;
            text = "Timeout";
            break;
        case ComError::kConnectorBusy:
        case ComError::kConnectorServerBusy:
            code = RESULT_CODE_BUSY;
            text = "MFP is busy";
            break;
        default:
            text = error.message();
            // The system's texts may end in a line end; the result carries none.
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            break;
    }
    LogManager::log().puts(
        Log::FATAL, "SoapThread::create_ExceptionResult(_com_error) COM-ERROR: %s", text.c_str());
    auto result = std::make_unique<ResultInfo>(request, code);
    SoapFault& fault = result->get_soap_fault();
    fault.set_fault_code("SOAP-ENV:Client");
    fault.set_fault_string(request.get_soap_method().c_str());
    fault.set_error_code(SOAP_RESULT_CODE_CLIENT_ERROR);
    fault.set_error_msg(text.c_str());
    return result;
}

void SoapExchange::put_soap_log(const char* text) {
    if (text == nullptr || *text == '\0') return;
    write_recv_log(mask_password_elements(text));
}

}  // namespace tarnwick
