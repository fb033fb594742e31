#include "serve/access_guard.h"

#include <arpa/inet.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace mfpbox::serve {

std::string random_token() {
    std::uint8_t bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        got += static_cast<std::size_t>(n);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (std::uint8_t b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 0xf];
    }
    return token;
}

AccessGuard::AccessGuard(std::string token, std::vector<std::string> hosts, int any_ip_host_port)
    : token_(std::move(token)), hosts_(std::move(hosts)), any_ip_host_port_(any_ip_host_port) {}

bool AccessGuard::host_allowed(const std::string& host) const {
    for (const std::string& allowed : hosts_) {
        if (host == allowed) return true;
    }
    if (any_ip_host_port_ == 0) return false;
    // A numeric address cannot be rebound by DNS; a name can.
    const auto colon = host.rfind(':');
    if (colon == std::string::npos) return false;
    if (host.substr(colon + 1) != std::to_string(any_ip_host_port_)) return false;
    in_addr addr{};
    return inet_pton(AF_INET, host.substr(0, colon).c_str(), &addr) == 1;
}

bool AccessGuard::token_matches(const std::string& given) const {
    // Compares every byte whatever the first difference, so that the time
    // taken tells nothing about the token.
    if (given.size() != token_.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        diff |= static_cast<unsigned char>(given[i] ^ token_[i]);
    }
    return diff == 0;
}

AccessGuard::Verdict AccessGuard::check(const Asked& asked) const {
    if (!host_allowed(asked.host)) return Verdict::WrongHost;
    // The page's own files: the same for everyone, no device behind them.
    if (asked.path.rfind("/api/", 0) != 0) return Verdict::PageFile;
    if (!token_matches(asked.header_token) && !token_matches(asked.query_token)) {
        return Verdict::NoToken;
    }
    // A browser names the origin of every request that changes something;
    // a script sends none. "null" (a sandboxed frame, a file) is foreign.
    const bool reading = asked.method == "GET" || asked.method == "HEAD";
    if (!reading && !asked.origin.empty() && asked.origin != "http://" + asked.host) {
        return Verdict::ForeignOrigin;
    }
    return Verdict::Allowed;
}

}  // namespace mfpbox::serve
