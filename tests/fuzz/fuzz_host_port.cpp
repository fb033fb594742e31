// The one reader of server texts: what it accepts is a plain server, and the
// URL built from it names that same server to libcurl.

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "network/host_port.h"
#include "network/http_connection.h"

namespace {

std::string part(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) return "";
    std::string value = text;
    curl_free(text);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick;
    const std::string text(reinterpret_cast<const char*>(data), size);
    HostPort named;
    if (HostPort::parse(text, named) != HostPort::Error::NONE) return 0;
    if (named.host.empty() || named.port > 65535 ||
        named.host.find_first_of("/@?# \\[]") != std::string::npos) {
        __builtin_trap();
    }
    HostPort again;
    if (HostPort::parse(named.text(), again) != HostPort::Error::NONE || again.host != named.host ||
        again.port != named.port) {
        __builtin_trap();
    }

    HttpConnection connection;
    std::string error;
    if (!HttpConnection::parse(text, connection, error)) __builtin_trap();
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    const std::string built = connection.url_for("/file");
    if (curl_url_set(url.get(), CURLUPART_URL, built.c_str(), 0) != CURLUE_OK) __builtin_trap();
    const std::string port = part(url.get(), CURLUPART_PORT);
    if (port != (named.port == 0 ? "" : std::to_string(named.port))) __builtin_trap();
    if (part(url.get(), CURLUPART_PATH) != "/file") __builtin_trap();
    // libcurl rewrites numeric addresses ("1.2" is 1.0.0.2); any other host
    // must reach it as it was read.
    const bool numeric = named.host.find_first_not_of("0123456789.") == std::string::npos;
    if (!numeric && part(url.get(), CURLUPART_HOST) != named.host) __builtin_trap();
    return 0;
}
