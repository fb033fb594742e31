// The one reader of server texts and endpoint URLs: what it accepts is a
// plain server, the texts printed from it read back as the same server, and
// the URL built from it names that same server to libcurl.

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "network/endpoint.h"
#include "network/http_connection.h"

namespace {

using tarnwick::Endpoint;

std::string part(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) return "";
    std::string value = text;
    curl_free(text);
    return value;
}

bool same(const Endpoint& a, const Endpoint& b) {
    return a.host() == b.host() && a.port() == b.port() && a.scheme() == b.scheme();
}

// A URL is read as its server text is; printing it gives the URL back.
void check_url(const std::string& text) {
    Endpoint read;
    if (!Endpoint::parse_url(text, read)) return;
    Endpoint again;
    if (!Endpoint::parse_url(read.url(), again) || !same(read, again) ||
        again.path() != read.path()) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick;
    const std::string text(reinterpret_cast<const char*>(data), size);
    check_url(text);
    Endpoint named;
    if (Endpoint::parse_server(text, named) != Endpoint::Error::NONE) return 0;
    if (named.host().empty() || named.port() > 65535 ||
        named.host().find_first_of("/@?# \\[]%") != std::string::npos) {
        __builtin_trap();
    }
    Endpoint again;
    if (Endpoint::parse_server(named.authority(), again) != Endpoint::Error::NONE ||
        !same(again, named)) {
        __builtin_trap();
    }

    HttpConnection connection;
    std::string error;
    if (!HttpConnection::parse(text, connection, error)) __builtin_trap();
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    const std::string built = connection.url_for("/file");
    if (curl_url_set(url.get(), CURLUPART_URL, built.c_str(), 0) != CURLUE_OK) __builtin_trap();
    const std::string port = part(url.get(), CURLUPART_PORT);
    if (port != (named.port() == 0 ? "" : std::to_string(named.port()))) __builtin_trap();
    if (part(url.get(), CURLUPART_PATH) != "/file") __builtin_trap();
    // libcurl rewrites numeric addresses ("1.2" is 1.0.0.2) and gives an IPv6
    // host in brackets, maybe written otherwise; any other host must reach
    // it as it was read.
    const std::string host = part(url.get(), CURLUPART_HOST);
    if (named.is_ipv6_host()) {
        if (host.size() < 2 || host.front() != '[' || host.back() != ']' ||
            !is_ipv6_literal(host.substr(1, host.size() - 2))) {
            __builtin_trap();
        }
        return 0;
    }
    const bool numeric = named.host().find_first_not_of("0123456789.") == std::string::npos;
    if (!numeric && host != named.host()) __builtin_trap();
    return 0;
}
