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

namespace {

// The value of cookie `name` in a Cookie header, "" when absent.
std::string cookie_value(const std::string& header, const std::string& name) {
    std::size_t pos = 0;
    while (pos < header.size()) {
        while (pos < header.size() && (header[pos] == ' ' || header[pos] == ';')) ++pos;
        const std::size_t end = std::min(header.find(';', pos), header.size());
        const std::string pair = header.substr(pos, end - pos);
        const std::size_t eq = pair.find('=');
        if (eq != std::string::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
        pos = end;
    }
    return "";
}

}  // namespace

AccessGuard::Verdict AccessGuard::check(const std::string& host, const std::string& query_token,
                                        const std::string& cookie) const {
    if (!host_allowed(host)) return Verdict::WrongHost;
    if (token_matches(cookie_value(cookie, kCookieName))) return Verdict::Allowed;
    if (token_matches(query_token)) return Verdict::AllowedSetCookie;
    return Verdict::NoToken;
}

std::string AccessGuard::cookie_header() const {
    return std::string(kCookieName) + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
}

}  // namespace mfpbox::serve
