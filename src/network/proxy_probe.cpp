#include "network/proxy_probe.h"

#include <curl/curl.h>

#include <memory>

#include "network/curl_route.h"

namespace tarnwick {

namespace {

// The body is of no interest: only the status is.
size_t discard_body(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

bool ProxyProbe::run(long& status, std::string& error) const {
    status = 0;
    error.clear();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(),
                                                               &curl_easy_cleanup);
    if (!handle) {
        error = "cannot create an HTTP session";
        return false;
    }
    CURL* h = handle.get();
    char message[CURL_ERROR_SIZE] = {};
    // Always plain http to the device, through the proxy.
    Endpoint root = target;
    root.set_scheme(Endpoint::Scheme::HTTP);
    root.set_port(target.effective_port());
    root.set_path("/");
    const std::string url = root.url();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "MFP SoapClient");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &discard_body);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, root.scheme_name());
    apply_proxy(h, proxy, proxy_port);
    if (user != nullptr || pass != nullptr) {
        curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, user != nullptr ? user : "");
        curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, pass != nullptr ? pass : "");
    }

    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        error = message[0] != '\0' ? message : curl_easy_strerror(rc);
        return false;
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return true;
}

}  // namespace tarnwick
