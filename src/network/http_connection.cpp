#include "network/http_connection.h"

#include <curl/curl.h>

#include <strings.h>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tarnwick {

namespace {

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// RFC 3986 unreserved and sub-delims, plus what a path and a query use as
// separators. '#' is not among them: it would cut the rest of the path off.
bool is_raw_path_char(char c) {
    // strchr also finds the terminating zero of its string, so without the '\0' test a zero byte
    // would pass as raw.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           (c != '\0' && std::strchr("-._~!$&'()*+,;=:@/?", c) != nullptr);
}

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// One part of a parsed URL, or "" when it is absent.
std::string url_part(CURLU* url, CURLUPart part, unsigned int flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return "";
    std::string value = text;
    // curl_url_get allocates the text; it is copied first and then released with libcurl's own
    // function.
    curl_free(text);
    return value;
}

}  // namespace

bool HttpConnection::parse(const std::string& text, HttpConnection& out, std::string& error) {
    Endpoint named;
    switch (Endpoint::parse_server(text, named)) {
        case Endpoint::Error::BAD_PORT:
            error = "invalid port in server name [" + text + "]";
            return false;
        case Endpoint::Error::BAD_HOST:
            error = "invalid server name [" + text + "]";
            return false;
        case Endpoint::Error::NONE:
            break;
    }
    out.server_ = std::move(named);
    return true;
}

std::string HttpConnection::safe_path(const std::string& remote) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string path;
    path.reserve(remote.size() + 8);
    if (remote.empty() || remote[0] != '/') path.push_back('/');
    // "a b#1" becomes "/a%20b%231". "%41" passes unchanged, its two digits following as raw
    // characters, while a final "%4" becomes "%254".
    for (std::size_t i = 0; i < remote.size(); ++i) {
        const char c = remote[i];
        if (is_raw_path_char(c)) {
            path.push_back(c);
        } else if (c == '%' && i + 2 < remote.size() && is_hex(remote[i + 1]) &&
                   is_hex(remote[i + 2])) {
            // Already encoded by the device: passed on as it is.
            path.push_back(c);
        } else {
            // A negative char would give a negative table index. Byte 0xE4 splits into 14 and 4,
            // which gives "%E4".
            const auto byte = static_cast<unsigned char>(c);
            path.push_back('%');
            path.push_back(kHex[byte >> 4]);
            path.push_back(kHex[byte & 0x0f]);
        }
    }
    return path;
}

void HttpConnection::set_https(bool https) {
    server_.set_scheme(https ? Endpoint::Scheme::HTTPS : Endpoint::Scheme::HTTP);
}

std::string HttpConnection::url_for(const std::string& remote) const {
    return make_url(server_.scheme(), server_.authority(), safe_path(remote));
}

bool HttpConnection::follow(const std::string& base, const std::string& location,
                            std::string& target) const {
    UrlHandle url(curl_url(), &curl_url_cleanup);
    // A relative Location is resolved against the URL the handle holds.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) {
        return false;
    }
    const std::string resolved = url_part(url.get(), CURLUPART_URL);
    // Read as any server text is: credentials or another host are refused.
    Endpoint next;
    if (!Endpoint::parse_url(resolved, next) || next.scheme() != server_.scheme() ||
        strcasecmp(next.host().c_str(), server_.host().c_str()) != 0 ||
        next.effective_port() != server_.effective_port()) {
        return false;
    }
    target = resolved;
    return true;
}

}  // namespace tarnwick
