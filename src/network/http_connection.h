#pragma once

#include <string>

#include "network/endpoint.h"

namespace tarnwick {

// The server an HTTP session targets: a host name, dotted IPv4 address or
// IPv6 literal and a port, 80 unless the server text named one
// ("printer:8080", "[::1]:8080").
class HttpConnection {
  public:
    static constexpr unsigned int kDefaultPort = Endpoint::kHttpPort;

    // Reads the server text as Endpoint::parse_server does, so that nothing
    // in it can reach into the rest of a URL. False with a message for any
    // other text.
    static bool parse(const std::string& text, HttpConnection& out, std::string& error);

    // https: port 443 unless the server text named one; only https
    // redirects are followed.
    void set_https(bool https);

    const std::string& get_host() const { return server_.host(); }
    unsigned int get_port() const { return server_.effective_port(); }

    // "http://host" or "https://host" (":port" only when the server text
    // named one) followed by the device's path made safe (safe_path).
    std::string url_for(const std::string& remote) const;

    // Resolves a redirect's Location against the URL that answered it. True
    // with the absolute target only when it stays on this server (same host
    // and port) over plain http and carries no credentials: the only
    // redirects a transfer follows.
    bool follow(const std::string& base, const std::string& location, std::string& target) const;

    // The device's path as a request target that cannot leave the server:
    // always starting with "/", and every byte outside the characters a path
    // and query may carry raw is percent-encoded ("#", blanks, controls,
    // backslashes, bytes above 0x7f, a "%" not followed by two hex digits).
    static std::string safe_path(const std::string& remote);

  private:
    Endpoint server_;
};

}  // namespace tarnwick
