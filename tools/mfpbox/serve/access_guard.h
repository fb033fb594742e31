#pragma once

// Who may talk to the page's API: a client that names the server by the
// address it listens on and sends the token printed at start, in the
// X-Mfpbox-Token header (the page, which keeps it in memory) or as ?token=
// (scripts). A request that changes something and comes from a browser must
// come from the page's own origin too. Nothing that a browser sends by
// itself (a cookie, which it would also send to every other port of the
// host) opens anything, so that another user of the machine, a web page in
// the same browser, a program on another local port that the browser visits
// or a DNS name rebound to 127.0.0.1 cannot reach the device through us. The
// page's own files (HTML, script, style) hold no secret and need only the
// right Host.

#include <string>
#include <vector>

namespace mfpbox::serve {

// 128 bits from the system's random source as 32 hex digits. Throws
// std::system_error when the source fails.
std::string random_token();

class AccessGuard {
  public:
    static constexpr const char* kTokenHeader = "X-Mfpbox-Token";

    // hosts: the Host header values accepted ("127.0.0.1:8080",
    // "localhost:8080"); any_ip_host_port: a port for which any numeric IPv4
    // host is accepted too (a server listening on every address), 0 for none.
    AccessGuard(std::string token, std::vector<std::string> hosts, int any_ip_host_port = 0);

    // What the guard reads of a request ("" for a header not sent).
    struct Asked {
        std::string method;
        std::string path;
        std::string host;
        std::string origin;
        std::string header_token;
        std::string query_token;  // the "token" query parameter
    };

    enum class Verdict {
        Allowed,
        // One of the page's own files, to anyone who names the server right.
        PageFile,
        WrongHost,
        NoToken,
        ForeignOrigin,
    };

    Verdict check(const Asked& asked) const;
    const std::string& token() const { return token_; }

  private:
    bool host_allowed(const std::string& host) const;
    bool token_matches(const std::string& given) const;

    std::string token_;
    std::vector<std::string> hosts_;
    int any_ip_host_port_;
};

}  // namespace mfpbox::serve
