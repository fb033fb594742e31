#pragma once

// Who may talk to the page: a browser that was given the token printed at
// start (in the query once, then in a cookie) and that names the server by
// the address it listens on. Everything else gets 403, so that another user
// of the machine, a web page in the same browser or a DNS name rebound to
// 127.0.0.1 cannot reach the device through us.

#include <string>
#include <vector>

namespace mfpbox::serve {

// 128 bits from the system's random source as 32 hex digits. Throws
// std::system_error when the source fails.
std::string random_token();

class AccessGuard {
  public:
    // hosts: the Host header values accepted ("127.0.0.1:8080",
    // "localhost:8080"); any_ip_host_port: a port for which any numeric IPv4
    // host is accepted too (a server listening on every address), 0 for none.
    AccessGuard(std::string token, std::vector<std::string> hosts, int any_ip_host_port = 0);

    enum class Verdict {
        Allowed,
        // The token came in the query: set the cookie and send the browser
        // to the same address without it.
        AllowedSetCookie,
        WrongHost,
        NoToken,
    };

    // host: the Host header; query_token: the "token" query parameter ("" when
    // none); cookie: the Cookie header ("" when none).
    Verdict check(const std::string& host, const std::string& query_token,
                  const std::string& cookie) const;

    // The Set-Cookie value that carries the token.
    std::string cookie_header() const;
    const std::string& token() const { return token_; }

    static constexpr const char* kCookieName = "mfpbox_token";

  private:
    bool host_allowed(const std::string& host) const;
    bool token_matches(const std::string& given) const;

    std::string token_;
    std::vector<std::string> hosts_;
    int any_ip_host_port_;
};

}  // namespace mfpbox::serve
