/*
 * Turns the text a caller gives for a host into an address and a port. set_host() splits the text
 * with HostPort, then is_hostname() decides whether the host part is taken as the address or
 * looked up. host_ is cleared first and the three fields are set together at the end, so a failed
 * call leaves host_ empty and the other two as they were.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

#include "network/host_port.h"
#include "tarnwick/client.h"
#include "tarnwick/log.h"

namespace tarnwick {

namespace {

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
    // The address is already copied into text, so the list can go before the result is used.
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
    // Cleared before text is read, so text must not point into host_ itself.
    host_.clear();
    if (text == nullptr || *text == '\0') return false;

    HostPort named;
    switch (HostPort::parse(text, named)) {
        case HostPort::Error::BAD_PORT:
            LogManager::log().puts(Log::ERR, "ServerInfo::set_host() Host[%s] invalid port.", text);
            return false;
        case HostPort::Error::BAD_HOST:
            LogManager::log().puts(Log::ERR, "ServerInfo::set_host() Host[%s] invalid host.", text);
            return false;
        case HostPort::Error::NONE:
            break;
    }
    const std::string& host = named.host;
    const unsigned int port = named.port;

    if (!is_hostname(host.c_str())) {
        // Digits and dots are taken as the address itself, unchecked.
        ip_ = host;
        port_ = port;
        host_ = host;
        LogManager::log().puts(Log::FINE, "ServerInfo::set_host() IP[%s]", ip_.c_str());
        return true;
    }

    // Looked up into a local, so that a failed lookup leaves ip_ alone.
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
