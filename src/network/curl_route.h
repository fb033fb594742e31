#pragma once

#include <curl/curl.h>

#include <string>

namespace tarnwick {

class ProxyInfo;

// Every easy handle the library makes goes through one of these, so that the
// route is decided by ProxyInfo alone and libcurl never follows http_proxy or
// no_proxy on its own. Credentials go through the proxy user and password
// options, never into a URL.

// No proxy.
void apply_direct(CURL* handle);

// Through the HTTP proxy host:port, without credentials.
void apply_proxy(CURL* handle, const std::string& host, const std::string& port);

// The route ProxyInfo decided; pass null while the client's proxy option is
// off, which means direct. When the proxy demands credentials, the ones a
// successful auth kept (empty before) are set.
void apply_route(CURL* handle, const ProxyInfo* proxy);

}  // namespace tarnwick
