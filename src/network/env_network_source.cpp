#include "network/env_network_source.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <curl/curl.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>

#include "network/endpoint.h"

namespace tarnwick {

namespace {

// The first of the two variables that is set and not empty.
std::optional<std::string> read_env(const char* lower, const char* upper) {
    for (const char* name : {lower, upper}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return std::string(value);
    }
    return std::nullopt;
}

// One part of a parsed URL, "" when it is absent.
std::string url_text(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return "";
    std::string value = text;
    curl_free(text);
    return value;
}

}  // namespace

std::shared_ptr<SystemNetworkSource> SystemNetworkSource::create_default() {
    return std::make_shared<EnvNetworkSource>();
}

std::optional<std::string> EnvNetworkSource::strip_proxy_url(const std::string& value) {
    const auto first = value.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    std::string text = value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
    // Everything up to the last "@" goes first, so that credentials (even
    // with an unescaped "@" or "/" in the password) are never used or shown.
    const auto scheme = text.find("://");
    const std::size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
    const auto at = text.rfind('@');
    if (at != std::string::npos && at >= authority) text.erase(authority, at + 1 - authority);

    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url) throw std::bad_alloc();
    const CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, text.c_str(),
                                      CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME);
    if (rc == CURLUE_OUT_OF_MEMORY) throw std::bad_alloc();
    if (rc != CURLUE_OK) return std::nullopt;
    std::string host = url_text(url.get(), CURLUPART_HOST);
    // libcurl gives an IPv6 host in its brackets; the endpoint prints them.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    if (host.empty()) return std::nullopt;
    const std::string port = url_text(url.get(), CURLUPART_PORT);
    return host_with_port(host, static_cast<unsigned int>(std::strtoul(port.c_str(), nullptr, 10)));
}

bool EnvNetworkSource::proxy_text(std::optional<std::string>& text, int& error) {
    error = 0;
    text.reset();
    if (auto value = read_env("http_proxy", "HTTP_PROXY")) text = strip_proxy_url(*value);
    return true;
}

std::optional<std::string> EnvNetworkSource::exception_text() {
    return read_env("no_proxy", "NO_PROXY");
}

bool EnvNetworkSource::interfaces(std::vector<Interface>& list, int& error) {
    list.clear();
    error = 0;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) {
        error = errno;
        return false;
    }
    for (const ifaddrs* it = all; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_netmask == nullptr) continue;
        if (it->ifa_addr->sa_family != AF_INET || (it->ifa_flags & IFF_UP) == 0) continue;
        const auto* addr = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        const auto* mask = reinterpret_cast<const sockaddr_in*>(it->ifa_netmask);
        list.push_back(Interface{addr->sin_addr.s_addr, mask->sin_addr.s_addr});
    }
    freeifaddrs(all);
    return true;
}

}  // namespace tarnwick
