#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <string>

#include "network/tls_settings.h"

namespace tarnwick {

class ProxyInfo;

// The HTTP side of one worker's SOAP exchanges, over a libcurl easy handle
// and an answer buffer that the worker keeps between requests (the buffer is
// emptied, not freed, so that large answers do not fault memory in again on
// every call; release_memory() hands a large one back). By default every request opens a connection
// of its own and closes it afterwards; with keep_alive the connection is kept for the next request
// to the same endpoint by the same route. Used by one thread at a time.
class SoapConnector {
  public:
    struct Options {
        unsigned int timeout_ms = 0;         // 0: no limit
        std::size_t max_response_bytes = 0;  // 0: no limit
        bool keep_alive = false;
        // The checks of an https endpoint; null: the defaults.
        const TlsSettings* tls = nullptr;
        // Called with the answer so far each time more of it has come (the
        // buffer post returns); null: none.
        const std::function<void(const std::string& answer)>* on_grown = nullptr;
    };

    static constexpr const char* kContentType = "text/xml; charset=utf-8";

    // Throws ComError(kUnspecified) when libcurl cannot make a handle.
    SoapConnector();
    ~SoapConnector();
    SoapConnector(const SoapConnector&) = delete;
    SoapConnector& operator=(const SoapConnector&) = delete;

    // Posts the envelope to the endpoint as text/xml with the SOAPAction
    // header and returns the response body, which the caller may parse in
    // place; it stays valid until the next post. The route is the proxy's
    // when `proxy` (null while the client's proxy option is off) says so,
    // otherwise direct. A 2xx answer and a 500 (which carries SOAP faults)
    // are read as responses. An https endpoint is checked as options.tls
    // says; a device that cannot be trusted throws kUnspecified with a text
    // beginning "TLS: " that says what to do. On a kept connection that turns out to be
    // closed, the request is sent again on a new one only when nothing of it
    // was sent; otherwise it ends with an error. Throws ComError:
    //   kConnectorTimeout      no complete answer within timeout_ms
    //   kConnectorBusy         HTTP 503 Service Unavailable
    //   kConnectorServerBusy   HTTP 429 Too Many Requests
    //   kUnspecified           an answer longer than max_response_bytes
    //                          (cut off as soon as the limit is passed), or
    //                          any other failure, with libcurl's text or the
    //                          HTTP status
    // and std::bad_alloc when the answer buffer cannot grow.
    std::string& post(const std::string& endpoint, const std::string& soap_action,
                      const std::string& envelope, const Options& options,
                      const ProxyInfo* proxy = nullptr);

    // The HTTP status of the last answer post returned (500 for a fault,
    // which may also be a device's page that is no SOAP answer).
    long status() const { return status_; }

    // What the handle knows of the last post's answer, also after it threw:
    // its status (0: none came), Content-Type and Content-Length ("" when
    // absent), and the body kept (empty after a limit or a failed write).
    struct AnswerFacts {
        long status = 0;
        std::string content_type;
        std::string content_length;
    };
    AnswerFacts answer_facts() const;
    const std::string& answer() const { return response_; }

    // Bytes the answer buffer holds in reserve; never above a set limit.
    std::size_t buffer_capacity() const { return response_.capacity(); }
    // Frees the answer buffer when it holds more than keep bytes; what it
    // holds afterwards. Not during a post.
    std::size_t release_memory(std::size_t keep);

    // libcurl's receive buffer for the answer (CURLOPT_BUFFERSIZE), for
    // every connector from its next post; benchmarks compare sizes with it.
    static constexpr long DEFAULT_RECEIVE_BUFFER_BYTES = 256 * 1024;
    static void set_receive_buffer_bytes(long bytes);

  private:
    static size_t write_body(char* data, size_t size, size_t count, void* self);
    static int prereq(void* self, char* remote_ip, char* local_ip, int remote_port, int local_port);

    // The steps of post: this post's state reset; the handle set for the
    // endpoint, route, headers, body and limits; the transfer's failures
    // thrown; the HTTP status checked.
    void begin_post(const Options& options);
    void prepare_handle(const std::string& endpoint, const std::string& soap_action,
                        const std::string& envelope, const Options& options,
                        const ProxyInfo* proxy);
    void check_transfer(CURLcode code, std::size_t max_response_bytes);
    void check_status();
    // The one place where the handle's route is set, before every post (the
    // handle's options are changed only when the route did).
    void set_route(const ProxyInfo* proxy);
    // The same for the TLS checks of the endpoint's scheme.
    void set_tls(bool https, const TlsSettings& tls);
    void set_headers(const std::string& soap_action);
    // Throws ComError(kUnspecified) for an endpoint that is no URL.
    void set_url(const std::string& endpoint);
    // Whether this post may use the kept connection: keep-alive on, no error
    // since, and the same endpoint scheme, host and port, route and TLS
    // checks as the last post.
    bool may_reuse(const std::string& endpoint, const ProxyInfo* proxy, bool https,
                   const TlsSettings& tls, bool keep_alive);

    CURL* curl_;
    curl_slist* headers_ = nullptr;
    std::string headers_action_;  // the SOAP action headers_ was built for
    std::string response_;
    std::size_t max_response_bytes_ = 0;
    const std::function<void(const std::string&)>* on_grown_ = nullptr;
    bool too_large_ = false;
    int attempts_ = 0;             // attempts libcurl made to send this post's request
    bool resend_refused_ = false;  // prereq refused to send it again
    std::exception_ptr escaped_;   // what write_body caught, thrown after the transfer
    std::string origin_;           // endpoint scheme, host and port of the last post
    std::string route_;            // and its proxy route and TLS checks
    CURLU* parsed_url_ = nullptr;  // url_, parsed
    std::string url_;              // the URL the handle holds
    std::string applied_route_;    // the proxy settings the handle holds
    bool route_applied_ = false;
    std::string applied_tls_;  // the TLS checks the handle holds
    bool tls_applied_ = false;
    bool reusable_ = false;    // the last post left a connection to keep
    long status_ = 0;          // of the last answer
    long applied_buffer_ = 0;  // the receive buffer size the handle holds (0: libcurl's)
    char error_[CURL_ERROR_SIZE] = {};
};

}  // namespace tarnwick
