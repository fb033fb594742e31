#include <string>

#include "network/endpoint.h"
#include "network/name_lookup.h"
#include "tarnwick/client.h"
#include "tarnwick/log.h"

namespace tarnwick {

std::string ServerInfo::get_ip_with_port() const { return host_with_port(ip_, port_); }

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

    Endpoint named;
    switch (Endpoint::parse_server(text, named)) {
        case Endpoint::Error::BAD_PORT:
            LogManager::log().puts(Log::ERR, "ServerInfo::set_host() Host[%s] invalid port.", text);
            return false;
        case Endpoint::Error::BAD_HOST:
            LogManager::log().puts(Log::ERR, "ServerInfo::set_host() Host[%s] invalid host.", text);
            return false;
        case Endpoint::Error::NONE:
            break;
    }
    const std::string& host = named.host();
    const unsigned int port = named.port();

    if (!is_hostname(host.c_str()) || named.is_ipv6_host()) {
        // Digits and dots are taken as the address itself, unchecked; an
        // IPv6 address was checked by the parse.
        ip_ = host;
        port_ = port;
        host_ = host;
        LogManager::log().puts(Log::FINE, "ServerInfo::set_host() IP[%s]", ip_.c_str());
        return true;
    }

    const std::optional<std::string> address = lookup_address(host);
    if (!address) {
        LogManager::log().puts(Log::ERR, "ServerInfo::set_host() Host[%s] unknown host.", text);
        return false;
    }
    ip_ = *address;
    port_ = port;
    host_ = host;
    LogManager::log().puts(Log::FINE, "ServerInfo::set_host() Host[%s] IP[%s]", host_.c_str(),
                           ip_.c_str());
    return true;
}

}  // namespace tarnwick
