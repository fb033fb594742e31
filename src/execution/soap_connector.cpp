#include "execution/soap_connector.h"

#include <string>

#include "network/curl_route.h"
#include "platform/com_error.h"

namespace tarnwick {

namespace {

size_t append_body(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

}  // namespace

SoapConnector::SoapConnector() : curl_(curl_easy_init()) {
    if (curl_ == nullptr) throw ComError(ComError::kUnspecified, "curl_easy_init failed");
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
    // One connection per request, though the handle itself is kept.
    curl_easy_setopt(curl_, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl_, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl_, CURLOPT_POST, 1L);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &response_);
}

SoapConnector::~SoapConnector() {
    curl_easy_cleanup(curl_);
    curl_slist_free_all(headers_);
}

void SoapConnector::set_route(const ProxyInfo* proxy) {
    // Also keeps http_proxy and no_proxy in the environment from choosing
    // behind the library's back.
    apply_route(curl_, proxy);
}

void SoapConnector::set_headers(const std::string& soap_action) {
    if (headers_ != nullptr && headers_action_ == soap_action) return;
    curl_slist_free_all(headers_);
    headers_ = nullptr;
    curl_slist* list = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
    std::string action = "SOAPAction: " + soap_action;
    if (list != nullptr) list = curl_slist_append(list, action.c_str());
    // No "Expect: 100-continue" round trip before larger bodies.
    if (list != nullptr) list = curl_slist_append(list, "Expect:");
    if (list == nullptr) throw ComError(ComError::kUnspecified, "curl_slist_append failed");
    headers_ = list;
    headers_action_ = soap_action;
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
}

const std::string& SoapConnector::post(const std::string& endpoint, const std::string& soap_action,
                                       const std::string& envelope, unsigned int timeout_ms,
                                       const ProxyInfo* proxy) {
    response_.clear();
    error_[0] = '\0';
    set_route(proxy);
    set_headers(soap_action);
    curl_easy_setopt(curl_, CURLOPT_URL, endpoint.c_str());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, envelope.data());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms));

    CURLcode code = curl_easy_perform(curl_);
    if (code != CURLE_OK) {
        std::string text = error_[0] != '\0' ? error_ : curl_easy_strerror(code);
        if (code == CURLE_OPERATION_TIMEDOUT) throw ComError(ComError::kConnectorTimeout, text);
        throw ComError(ComError::kUnspecified, text);
    }
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    if (status == 503) throw ComError(ComError::kConnectorBusy, "HTTP 503 Service Unavailable");
    if (status == 429) throw ComError(ComError::kConnectorServerBusy, "HTTP 429 Too Many Requests");
    if ((status < 200 || status > 299) && status != 500) {
        throw ComError(ComError::kUnspecified, "HTTP status " + std::to_string(status));
    }
    return response_;
}

}  // namespace tarnwick
