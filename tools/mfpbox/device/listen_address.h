#pragma once

// The address mfpbox serve (and watch's --metrics) listens on: --listen
// HOST:PORT, loopback unless the user allows others.

#include <string>
#include <vector>

namespace mfpbox {

struct ListenAddress {
    std::string host = "127.0.0.1";  // a numeric IPv4 or IPv6 address (no brackets)
    int port = 0;                    // 0: a free one

    // "HOST:PORT", "[V6]:PORT", ":PORT" or "PORT"; "localhost" stands for
    // 127.0.0.1.
    // Throws CommandError (usage) for anything else.
    static ListenAddress parse(const std::string& text);
    bool loopback() const;  // 127.0.0.0/8 or ::1
    bool any() const { return host == "0.0.0.0" || host == "::"; }
    // The Host header values a browser sends for this address at port.
    std::vector<std::string> host_headers(int bound_port) const;
    // The host for the printed address: an IPv6 one in brackets, the
    // loopback for any (127.0.0.1 for 0.0.0.0, [::1] for ::).
    std::string url_host() const;
};

namespace serve {
using mfpbox::ListenAddress;
}

}  // namespace mfpbox
