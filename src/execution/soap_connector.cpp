#include "execution/soap_connector.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "network/curl_callback_guard.h"
#include "network/curl_route.h"
#include "network/endpoint.h"
#include "platform/com_error.h"
#include "tarnwick/network.h"

namespace tarnwick {

namespace {

constexpr std::size_t kFirstBuffer = 64u * 1024;

std::atomic<long> receive_buffer{SoapConnector::DEFAULT_RECEIVE_BUFFER_BYTES};

// The proxy settings a handle is given, as one text ("" for direct).
std::string proxy_route(const ProxyInfo* proxy) {
    std::string route;
    if (proxy != nullptr && proxy->is_use_proxy()) {
        route = std::string(proxy->get_proxy()) + '\n' + proxy->get_port();
        if (proxy->is_auth_proxy()) {
            route += '\n' + std::string(proxy->get_user()) + '\n' + proxy->get_pass();
        }
    }
    return route;
}

// The TLS checks of a connection as one text ("" for plain http).
std::string tls_route(bool https, const TlsSettings& tls) {
    return https ? "https\n" + tls.ca_file + '\n' + tls.pinned_public_key : std::string();
}

}  // namespace

SoapConnector::SoapConnector() : curl_(curl_easy_init()) {
    if (curl_ == nullptr) throw ComError(ComError::kUnspecified, "curl_easy_init failed");
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl_, CURLOPT_POST, 1L);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
    // libcurl sends a request again on a new connection when a kept one
    // turns out closed; prereq refuses that once anything of it went out.
    curl_easy_setopt(curl_, CURLOPT_PREREQFUNCTION, prereq);
    curl_easy_setopt(curl_, CURLOPT_PREREQDATA, this);
}

std::size_t SoapConnector::release_memory(std::size_t keep) {
    if (response_.capacity() > keep) std::string().swap(response_);
    return response_.capacity();
}

void SoapConnector::set_receive_buffer_bytes(long bytes) {
    receive_buffer.store(bytes, std::memory_order_relaxed);
}

SoapConnector::~SoapConnector() {
    curl_easy_cleanup(curl_);
    curl_url_cleanup(parsed_url_);
    curl_slist_free_all(headers_);
}

size_t SoapConnector::write_body(char* data, size_t size, size_t count, void* self) {
    auto& connector = *static_cast<SoapConnector*>(self);
    std::string& response = connector.response_;
    const std::size_t bytes = size * count;
    const std::size_t limit = connector.max_response_bytes_;
    if (limit != 0 && bytes > limit - std::min(limit, response.size())) {
        // Refusing the bytes ends the transfer at once.
        connector.too_large_ = true;
        return 0;
    }
    return guard_curl_callback(connector.escaped_, size_t{0}, [&] {
        const std::size_t needed = response.size() + bytes;
        if (needed > response.capacity()) {
            // Doubling, but never past the limit: the buffer stays within it.
            std::size_t grown = std::max({needed, 2 * response.capacity(), kFirstBuffer});
            if (limit != 0) grown = std::min(grown, limit);
            response.reserve(grown);
        }
        response.append(data, bytes);
        if (connector.on_grown_ != nullptr) (*connector.on_grown_)(response);
        return bytes;
    });
}

int SoapConnector::prereq(void* self, char*, char*, int, int) {
    auto& connector = *static_cast<SoapConnector*>(self);
    // Called before each attempt to send the request. A second attempt is
    // safe only while nothing of the first went out: the device cannot have
    // acted on a request it never received.
    if (++connector.attempts_ == 1) return CURL_PREREQFUNC_OK;
    long sent = 0;
    if (connector.attempts_ > 2 ||
        curl_easy_getinfo(connector.curl_, CURLINFO_REQUEST_SIZE, &sent) != CURLE_OK || sent != 0) {
        connector.resend_refused_ = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

void SoapConnector::set_route(const ProxyInfo* proxy) {
    std::string route = proxy_route(proxy);
    if (route_applied_ && route == applied_route_) return;
    // Also keeps http_proxy and no_proxy in the environment from choosing
    // behind the library's back.
    apply_route(curl_, proxy);
    applied_route_ = std::move(route);
    route_applied_ = true;
}

void SoapConnector::set_tls(bool https, const TlsSettings& tls) {
    std::string applied = tls_route(https, tls);
    if (tls_applied_ && applied == applied_tls_) return;
    apply_tls(curl_, https, tls);
    applied_tls_ = std::move(applied);
    tls_applied_ = true;
}

void SoapConnector::set_headers(const std::string& soap_action) {
    if (headers_ != nullptr && headers_action_ == soap_action) return;
    // The new list and its key are made whole before the old ones go: a
    // failure on the way leaves the handle with a list that matches its key.
    std::string action = soap_action;
    const std::string action_line = "SOAPAction: " + soap_action;
    const std::string type_line = std::string("Content-Type: ") + kContentType;
    curl_slist* list = nullptr;
    // No "Expect: 100-continue" round trip before larger bodies.
    for (const char* line : {type_line.c_str(), action_line.c_str(), "Expect:"}) {
        curl_slist* longer = curl_slist_append(list, line);
        if (longer == nullptr) {
            curl_slist_free_all(list);
            throw ComError(ComError::kUnspecified, "curl_slist_append failed");
        }
        list = longer;
    }
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);
    curl_slist_free_all(headers_);
    headers_ = list;
    headers_action_.swap(action);
}

void SoapConnector::set_url(const std::string& endpoint) {
    // Parsed once per endpoint, not by libcurl on every post.
    if (parsed_url_ == nullptr) parsed_url_ = curl_url();
    if (parsed_url_ == nullptr ||
        curl_url_set(parsed_url_, CURLUPART_URL, endpoint.c_str(),
                     CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        url_.clear();
        throw ComError(ComError::kUnspecified, curl_easy_strerror(CURLE_URL_MALFORMAT));
    }
    curl_easy_setopt(curl_, CURLOPT_CURLU, parsed_url_);
    url_ = endpoint;
}

bool SoapConnector::may_reuse(const std::string& endpoint, const ProxyInfo* proxy, bool https,
                              const TlsSettings& tls, bool keep_alive) {
    if (!keep_alive) {
        reusable_ = false;
        return false;
    }
    const std::string_view origin = Endpoint::origin_of(endpoint);
    // A connection checked under other TLS settings is not this one.
    std::string route = proxy_route(proxy) + '\n' + tls_route(https, tls);
    const bool same = reusable_ && origin == origin_ && route == route_;
    if (!same) {
        origin_.assign(origin);
        route_ = std::move(route);
    }
    return same;
}

std::string& SoapConnector::post(const std::string& endpoint, const std::string& soap_action,
                                 const std::string& envelope, const Options& options,
                                 const ProxyInfo* proxy) {
    begin_post(options);
    prepare_handle(endpoint, soap_action, envelope, options, proxy);
    const CURLcode code = curl_easy_perform(curl_);
    check_transfer(code, options.max_response_bytes);
    check_status();
    reusable_ = options.keep_alive;
    return response_;
}

void SoapConnector::begin_post(const Options& options) {
    // Kept from the last answer, whatever its size: the next answer is
    // often as large (release_memory hands a large one back when idle).
    response_.clear();
    error_[0] = '\0';
    too_large_ = false;
    max_response_bytes_ = options.max_response_bytes;
    on_grown_ = options.on_grown;
    attempts_ = 0;
    resend_refused_ = false;
    escaped_ = nullptr;
}

void SoapConnector::prepare_handle(const std::string& endpoint, const std::string& soap_action,
                                   const std::string& envelope, const Options& options,
                                   const ProxyInfo* proxy) {
    static const TlsSettings kDefaultTls;
    const TlsSettings& tls = options.tls != nullptr ? *options.tls : kDefaultTls;
    const bool https = Endpoint::is_https_url(endpoint.c_str());
    const bool reuse = may_reuse(endpoint, proxy, https, tls, options.keep_alive);
    // Any failure below leaves no connection to keep.
    reusable_ = false;
    curl_easy_setopt(curl_, CURLOPT_FRESH_CONNECT, reuse ? 0L : 1L);
    curl_easy_setopt(curl_, CURLOPT_FORBID_REUSE, options.keep_alive ? 0L : 1L);
    set_route(proxy);
    set_tls(https, tls);
    set_headers(soap_action);
    if (endpoint != url_) set_url(endpoint);
    // The request goes out with its headers in one piece.
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, envelope.data());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout_ms));
    const long buffer = receive_buffer.load(std::memory_order_relaxed);
    if (buffer != applied_buffer_) {
        curl_easy_setopt(curl_, CURLOPT_BUFFERSIZE, buffer);
        applied_buffer_ = buffer;
    }
    // An announced length past the limit is refused before the body comes.
    curl_easy_setopt(curl_, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(options.max_response_bytes));
}

void SoapConnector::check_transfer(CURLcode code, std::size_t max_response_bytes) {
    if (escaped_) {
        response_.clear();
        std::rethrow_exception(std::exchange(escaped_, nullptr));
    }
    if (too_large_ || code == CURLE_FILESIZE_EXCEEDED) {
        response_.clear();
        throw ComError(ComError::kUnspecified, "SOAP answer larger than " +
                                                   std::to_string(max_response_bytes) +
                                                   " bytes (set_max_response_bytes)");
    }
    if (resend_refused_) {
        throw ComError(ComError::kUnspecified,
                       "The kept connection closed before the answer came; the request is not "
                       "sent again");
    }
    if (code != CURLE_OK) {
        std::string text = transport_failure_text(code, error_);
        if (code == CURLE_OPERATION_TIMEDOUT) throw ComError(ComError::kConnectorTimeout, text);
        throw ComError(ComError::kUnspecified, text);
    }
}

SoapConnector::AnswerFacts SoapConnector::answer_facts() const {
    AnswerFacts facts;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &facts.status);
    char* type = nullptr;
    if (curl_easy_getinfo(curl_, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
        facts.content_type = type;
    }
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0) {
        facts.content_length = std::to_string(length);
    }
    return facts;
}

void SoapConnector::check_status() {
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    status_ = status;
    if (status == 503) throw ComError(ComError::kConnectorBusy, "HTTP 503 Service Unavailable");
    if (status == 429) throw ComError(ComError::kConnectorServerBusy, "HTTP 429 Too Many Requests");
    if ((status < 200 || status > 299) && status != 500) {
        throw ComError(ComError::kUnspecified, "HTTP status " + std::to_string(status));
    }
}

}  // namespace tarnwick
