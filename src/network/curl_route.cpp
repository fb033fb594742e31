#include "network/curl_route.h"

#include "network/endpoint.h"
#include "tarnwick/network.h"

namespace tarnwick {

void apply_direct(CURL* handle) {
    // An empty proxy text disables every proxy, the environment's included.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
    curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, static_cast<const char*>(nullptr));
    curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, static_cast<const char*>(nullptr));
}

void apply_proxy(CURL* handle, const std::string& host, const std::string& port) {
    // An IPv6 proxy named without brackets gets them; the port is the
    // setting's text as it is.
    const std::string url = make_url(Endpoint::Scheme::HTTP, url_host(host) + ":" + port, "");
    curl_easy_setopt(handle, CURLOPT_PROXY, url.c_str());  // libcurl copies the text
    curl_easy_setopt(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    // Without it a no_proxy variable would still send the request direct.
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
}

void apply_route(CURL* handle, const ProxyInfo* proxy) {
    if (proxy == nullptr || !proxy->is_use_proxy()) {
        apply_direct(handle);
        return;
    }
    apply_proxy(handle, proxy->get_proxy(), proxy->get_port());
    // A kept handle must not carry credentials from an earlier route.
    const bool auth = proxy->is_auth_proxy();
    curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, auth ? proxy->get_user() : nullptr);
    curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, auth ? proxy->get_pass() : nullptr);
}

}  // namespace tarnwick
