#pragma once

#include <optional>
#include <string>

namespace tarnwick {

// A server named as "host" or "host:port". Every server text the library
// takes (the device given to set_server, the server of a file transfer, the
// proxy named by the environment) is read here, by libcurl's URL parser, so
// that what the library checks and what libcurl later connects to are one and
// the same.
struct HostPort {
    enum class Error { NONE, BAD_HOST, BAD_PORT };

    std::string host;       // without the port
    unsigned int port = 0;  // 0 when the text named none

    // host, followed by ":port" when a port was named.
    std::string text() const;

    // Reads a server text: a host name or IPv4 address, optionally followed by
    // ":port" with a port of 1 to 65535 written as decimal digits. Nothing
    // else is a server: user names, paths, queries, fragments, blanks,
    // percent escapes, IPv6 literals and names longer than 253 characters are
    // refused (BAD_HOST), as are an empty, 0, too large or malformed port
    // (BAD_PORT). The host is kept as written; a host of digits and dots only
    // is not checked further (it is the device's address as given).
    static Error parse(const std::string& text, HostPort& out);

    // The proxy an environment value names ("scheme://user:pass@host:port/path",
    // or just "host:port"): its host and port. Everything up to the last "@"
    // is dropped first, so credentials (even with an unescaped "@" or "/" in
    // the password) are never used or shown; blanks around the value are
    // ignored. No value when no host is left.
    static std::optional<HostPort> from_url(const std::string& value);
};

// The system's proxy setting as ProxyInfo and a transfer without one read it:
// the text before the first colon is the proxy, everything after it (as it
// is) the port, "80" when nothing follows.
void split_proxy_setting(const std::string& text, std::string& proxy, std::string& port);

}  // namespace tarnwick
