#include "network/endpoint.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace tarnwick {

namespace {

constexpr std::size_t kMaxHostLength = 253;
constexpr char kHttp[] = "http://";
constexpr char kHttps[] = "https://";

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

bool starts_with(const char* text, const char* prefix) {
    return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A port text: 1 to 65535 in decimal digits only.
Endpoint::Error read_port(const std::string& text, unsigned int& port) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return Endpoint::Error::BAD_PORT;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value == 0 || value > 65535) return Endpoint::Error::BAD_PORT;
    port = static_cast<unsigned int>(value);
    return Endpoint::Error::NONE;
}

// "[v6]" or "[v6]:port".
Endpoint::Error read_bracketed(const std::string& text, std::string& host, unsigned int& port) {
    const auto close = text.find(']');
    if (close == std::string::npos) return Endpoint::Error::BAD_HOST;
    host = text.substr(1, close - 1);
    if (!is_ipv6_literal(host)) return Endpoint::Error::BAD_HOST;
    port = 0;
    if (close + 1 == text.size()) return Endpoint::Error::NONE;
    if (text[close + 1] != ':') return Endpoint::Error::BAD_HOST;
    return read_port(text.substr(close + 2), port);
}

// "host" or "host:port" with a name or an IPv4 address, read by libcurl's own
// URL parser, so that libcurl later connects to what was checked here.
Endpoint::Error read_named(const std::string& text, std::string& written, unsigned int& port) {
    UrlHandle url(curl_url(), &curl_url_cleanup);
    if (!url) throw std::bad_alloc();
    const std::string whole = kHttp + text + "/";
    const CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, whole.c_str(), 0);
    if (rc == CURLUE_OUT_OF_MEMORY) throw std::bad_alloc();
    if (rc == CURLUE_BAD_PORT_NUMBER) return Endpoint::Error::BAD_PORT;
    if (rc != CURLUE_OK) return Endpoint::Error::BAD_HOST;

    std::string host;
    std::string path;
    if (!url_part(url.get(), CURLUPART_HOST, host) || host.empty() || host[0] == '[' ||
        has_part(url.get(), CURLUPART_USER) || has_part(url.get(), CURLUPART_PASSWORD) ||
        has_part(url.get(), CURLUPART_OPTIONS) || has_part(url.get(), CURLUPART_QUERY) ||
        has_part(url.get(), CURLUPART_FRAGMENT) || !url_part(url.get(), CURLUPART_PATH, path) ||
        path != "/") {
        return Endpoint::Error::BAD_HOST;
    }
    std::string port_text;
    written = text;  // the host as the caller wrote it
    port = 0;
    if (url_part(url.get(), CURLUPART_PORT, port_text)) {
        if (read_port(port_text, port) != Endpoint::Error::NONE) return Endpoint::Error::BAD_PORT;
        written.resize(text.rfind(':'));
    } else if (text.back() == ':') {
        return Endpoint::Error::BAD_PORT;  // a colon with no port after it
    }
    // libcurl decodes escapes and rewrites numeric addresses ("1.2" is
    // 1.0.0.2 to it); a name it reads differently from the text is refused,
    // except the digits-and-dots address, which is taken as given.
    if (written.size() > kMaxHostLength || (written != host && !only_digits_and_dots(written))) {
        return Endpoint::Error::BAD_HOST;
    }
    return Endpoint::Error::NONE;
}

}  // namespace

Endpoint::Endpoint(Scheme scheme, std::string host, unsigned int port, std::string path)
    : scheme_(scheme), host_(std::move(host)), port_(port), path_(std::move(path)) {}

Endpoint::Error Endpoint::parse_server(const std::string& text, Endpoint& out) {
    if (text.empty()) return Error::BAD_HOST;
    // libcurl and inet_pton read a text up to its first NUL, and libcurl
    // decodes %XX: a control byte or a % anywhere would let the part they
    // read differ from the part kept.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '%') return Error::BAD_HOST;
    }
    std::string host;
    unsigned int port = 0;
    Error error = Error::NONE;
    if (text[0] == '[') {
        error = read_bracketed(text, host, port);
    } else if (is_ipv6_literal(text)) {
        host = text;  // no brackets, so no port either
    } else {
        error = read_named(text, host, port);
    }
    if (error != Error::NONE) return error;
    out = Endpoint(Scheme::HTTP, std::move(host), port, "/");
    return Error::NONE;
}

bool Endpoint::parse_url(const std::string& text, Endpoint& out) {
    Scheme scheme = Scheme::HTTP;
    std::size_t start = 0;
    if (starts_with(text.c_str(), kHttps)) {
        scheme = Scheme::HTTPS;
        start = sizeof kHttps - 1;
    } else if (starts_with(text.c_str(), kHttp)) {
        start = sizeof kHttp - 1;
    } else {
        return false;
    }
    const std::size_t slash = text.find('/', start);
    const std::size_t end = slash == std::string::npos ? text.size() : slash;
    Endpoint read;
    if (parse_server(text.substr(start, end - start), read) != Error::NONE) return false;
    read.scheme_ = scheme;
    read.path_ = slash == std::string::npos ? "/" : text.substr(slash);
    out = std::move(read);
    return true;
}

bool Endpoint::is_url(const char* text) { return starts_with(text, "http"); }

bool Endpoint::is_https_url(const char* text) { return starts_with(text, kHttps); }

bool Endpoint::is_ipv6_host() const { return is_ipv6_literal(host_); }

unsigned int Endpoint::effective_port() const {
    if (port_ != 0) return port_;
    return is_https() ? kHttpsPort : kHttpPort;
}

std::string Endpoint::authority() const { return host_with_port(host_, port_); }

std::string Endpoint::url() const {
    const std::string& dialled = !is_https() && !address_.empty() ? address_ : host_;
    return make_url(scheme_, host_with_port(dialled, port_), path_);
}

std::string Endpoint::origin() const { return make_url(scheme_, authority(), ""); }

const char* Endpoint::scheme_text(Scheme scheme) {
    return scheme == Scheme::HTTPS ? "https" : "http";
}

std::string_view Endpoint::origin_of(const std::string& url) {
    const std::size_t scheme = url.find("//");
    const std::size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 2);
    return std::string_view(url).substr(0, path);
}

std::string make_url(Endpoint::Scheme scheme, const std::string& authority,
                     const std::string& path) {
    return (scheme == Endpoint::Scheme::HTTPS ? kHttps : kHttp) + authority + path;
}

bool is_ipv6_literal(const std::string& text) {
    in6_addr ignored{};
    // inet_pton reads up to a NUL: a text with one inside is no address.
    return text.find(':') != std::string::npos && text.find('\0') == std::string::npos &&
           inet_pton(AF_INET6, text.c_str(), &ignored) == 1;
}

std::string url_host(const std::string& host) {
    return is_ipv6_literal(host) ? "[" + host + "]" : host;
}

std::string host_with_port(const std::string& host, unsigned int port) {
    std::string text = url_host(host);
    if (port != 0) text += ":" + std::to_string(port);
    return text;
}

void split_proxy_setting(const std::string& text, std::string& proxy, std::string& port) {
    const auto close = text.rfind(']');
    const auto colon =
        !text.empty() && text[0] == '[' && close != std::string::npos
            ? (close + 1 < text.size() && text[close + 1] == ':' ? close + 1 : std::string::npos)
            : text.find(':');
    proxy = text.substr(0, colon);
    port = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    if (port.empty()) port = "80";
}

}  // namespace tarnwick
