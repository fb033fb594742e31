#pragma once

#include <curl/curl.h>

#include <string>

namespace tarnwick {

class ProxyInfo;

// The HTTP side of one worker's SOAP exchanges, over a libcurl easy handle
// that the worker keeps between requests. Every request opens a connection of
// its own and closes it afterwards. Used by one thread at a time.
class SoapConnector {
  public:
    // Throws ComError(kUnspecified) when libcurl cannot make a handle.
    SoapConnector();
    ~SoapConnector();
    SoapConnector(const SoapConnector&) = delete;
    SoapConnector& operator=(const SoapConnector&) = delete;

    // Posts the envelope to the endpoint as text/xml with the SOAPAction
    // header and returns the response body, which stays valid until the next
    // post. The route is the proxy's when `proxy` (null while the client's
    // proxy option is off) says so, otherwise direct. A 2xx answer and a 500 (which carries SOAP
    // faults) are read as responses. Throws ComError:
    //   kConnectorTimeout      no complete answer within timeout_ms (0: no limit)
    //   kConnectorBusy         HTTP 503 Service Unavailable
    //   kConnectorServerBusy   HTTP 429 Too Many Requests
    //   kUnspecified           any other failure, with libcurl's text or the
    //                          HTTP status
    const std::string& post(const std::string& endpoint, const std::string& soap_action,
                            const std::string& envelope, unsigned int timeout_ms,
                            const ProxyInfo* proxy = nullptr);

  private:
    // The one place where the handle's route is set, before every post.
    void set_route(const ProxyInfo* proxy);
    void set_headers(const std::string& soap_action);

    CURL* curl_;
    curl_slist* headers_ = nullptr;
    std::string headers_action_;  // the SOAP action headers_ was built for
    std::string response_;
    char error_[CURL_ERROR_SIZE] = {};
};

}  // namespace tarnwick
