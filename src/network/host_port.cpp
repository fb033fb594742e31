#include "network/host_port.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <new>

namespace tarnwick {

namespace {

constexpr std::size_t kMaxHostLength = 253;

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// One part of a parsed URL; false when it is absent.
bool url_part(CURLU* url, CURLUPart part, std::string& value) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return false;
    value = text;
    curl_free(text);
    return true;
}

bool has_part(CURLU* url, CURLUPart part) {
    std::string ignored;
    return url_part(url, part, ignored);
}

bool only_digits_and_dots(const std::string& text) {
    return text.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

std::string HostPort::text() const { return port == 0 ? host : host + ":" + std::to_string(port); }

HostPort::Error HostPort::parse(const std::string& text, HostPort& out) {
    if (text.empty()) return Error::BAD_HOST;
    UrlHandle url(curl_url(), &curl_url_cleanup);
    if (!url) throw std::bad_alloc();
    const std::string whole = "http://" + text + "/";
    const CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, whole.c_str(), 0);
    if (rc == CURLUE_OUT_OF_MEMORY) throw std::bad_alloc();
    if (rc == CURLUE_BAD_PORT_NUMBER) return Error::BAD_PORT;
    if (rc != CURLUE_OK) return Error::BAD_HOST;

    std::string host;
    std::string path;
    if (!url_part(url.get(), CURLUPART_HOST, host) || host.empty() || host[0] == '[' ||
        has_part(url.get(), CURLUPART_USER) || has_part(url.get(), CURLUPART_PASSWORD) ||
        has_part(url.get(), CURLUPART_OPTIONS) || has_part(url.get(), CURLUPART_QUERY) ||
        has_part(url.get(), CURLUPART_FRAGMENT) || !url_part(url.get(), CURLUPART_PATH, path) ||
        path != "/") {
        return Error::BAD_HOST;
    }
    std::string port_text;
    unsigned long port = 0;
    std::string written = text;  // the host as the caller wrote it
    if (url_part(url.get(), CURLUPART_PORT, port_text)) {
        port = std::strtoul(port_text.c_str(), nullptr, 10);
        if (port == 0 || port > 65535) return Error::BAD_PORT;
        written.resize(text.rfind(':'));
    } else if (text.back() == ':') {
        return Error::BAD_PORT;  // a colon with no port after it
    }
    // libcurl decodes escapes and rewrites numeric addresses ("1.2" is
    // 1.0.0.2 to it); a name it reads differently from the text is refused,
    // except the digits-and-dots address, which is taken as given.
    if (written.size() > kMaxHostLength || (written != host && !only_digits_and_dots(written))) {
        return Error::BAD_HOST;
    }
    out.host = written;
    out.port = static_cast<unsigned int>(port);
    return Error::NONE;
}

std::optional<HostPort> HostPort::from_url(const std::string& value) {
    const auto first = value.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    std::string text = value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
    const auto scheme = text.find("://");
    const std::size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
    const auto at = text.rfind('@');
    if (at != std::string::npos && at >= authority) text.erase(authority, at + 1 - authority);

    UrlHandle url(curl_url(), &curl_url_cleanup);
    if (!url) throw std::bad_alloc();
    const CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, text.c_str(),
                                      CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME);
    if (rc == CURLUE_OUT_OF_MEMORY) throw std::bad_alloc();
    HostPort out;
    std::string port;
    if (rc != CURLUE_OK || !url_part(url.get(), CURLUPART_HOST, out.host) || out.host.empty()) {
        return std::nullopt;
    }
    if (url_part(url.get(), CURLUPART_PORT, port)) {
        out.port = static_cast<unsigned int>(std::strtoul(port.c_str(), nullptr, 10));
    }
    return out;
}

void split_proxy_setting(const std::string& text, std::string& proxy, std::string& port) {
    const auto colon = text.find(':');
    proxy = text.substr(0, colon);
    port = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    if (port.empty()) port = "80";
}

}  // namespace tarnwick
