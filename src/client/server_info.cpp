#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

#include "tarnwick/client.h"
#include "tarnwick/log.h"

namespace tarnwick {

namespace {

// Reads a port of 1 to 65535 written as one to five decimal digits.
bool parse_port(const char* text, unsigned int& port) {
    std::size_t length = std::strlen(text);
    if (length == 0 || length > 5) return false;
    unsigned int value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + static_cast<unsigned int>(text[i] - '0');
    }
    if (value == 0 || value > 65535) return false;
    port = value;
    return true;
}

// The first IPv4 address of the name in dotted text; false when the lookup
// finds none.
bool resolve_ipv4(const std::string& name, std::string& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    bool ok = inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr;
    freeaddrinfo(found);
    if (ok) address = text;
    return ok;
}

}  // namespace

std::string ServerInfo::get_ip_with_port() const {
    if (port_ == 0) return ip_;
    return ip_ + ":" + std::to_string(port_);
}

bool ServerInfo::is_hostname(const char* text) {
    if (text == nullptr) return false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != '.' && (*p < '0' || *p > '9')) return true;
    }
    return false;
}

bool ServerInfo::set_host(const char* text) {
    host_.clear();
    if (text == nullptr || *text == '\0') return false;

    // An optional ":port" after the last colon; IPv6 texts are not accepted.
    std::string host = text;
    unsigned int port = 0;
    std::size_t colon = host.rfind(':');
    if (colon != std::string::npos) {
        if (colon == 0 || !parse_port(text + colon + 1, port) || host.find(':') != colon) {
            LogManager::log().puts(Log::ERR, "ServerInfo::set_host() Host[%s] invalid port.", text);
            return false;
        }
        host.resize(colon);
    }

    if (!is_hostname(host.c_str())) {
        // Digits and dots are taken as the address itself, unchecked.
        ip_ = host;
        port_ = port;
        host_ = host;
        LogManager::log().puts(Log::FINE, "ServerInfo::set_host() IP[%s]", ip_.c_str());
        return true;
    }

    std::string address;
    if (!resolve_ipv4(host, address)) {
        LogManager::log().puts(Log::ERR, "ServerInfo::set_host() Host[%s] unknown host.", text);
        return false;
    }
    ip_ = address;
    port_ = port;
    host_ = host;
    LogManager::log().puts(Log::FINE, "ServerInfo::set_host() Host[%s] IP[%s]", host_.c_str(),
                           ip_.c_str());
    return true;
}

}  // namespace tarnwick
