#include "network/name_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <utility>

#include "network/endpoint.h"

namespace tarnwick {

namespace {

std::vector<std::string> system_lookup(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<std::string> addresses;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return addresses;
    for (const addrinfo* it = found; it != nullptr; it = it->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw = nullptr;
        if (it->ai_family == AF_INET) {
            raw = &reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr;
        } else if (it->ai_family == AF_INET6) {
            raw = &reinterpret_cast<const sockaddr_in6*>(it->ai_addr)->sin6_addr;
        }
        if (raw != nullptr && inet_ntop(it->ai_family, raw, text, sizeof text) != nullptr) {
            addresses.emplace_back(text);
        }
    }
    freeaddrinfo(found);
    return addresses;
}

NameLookup& replaced_lookup() {
    static NameLookup lookup;
    return lookup;
}

}  // namespace

std::optional<std::string> lookup_address(const std::string& name) {
    const NameLookup& replaced = replaced_lookup();
    const std::vector<std::string> addresses = replaced ? replaced(name) : system_lookup(name);
    std::optional<std::string> ipv6;
    for (const std::string& address : addresses) {
        if (!is_ipv6_literal(address)) return address;
        if (!ipv6) ipv6 = address;
    }
    return ipv6;
}

void set_name_lookup(NameLookup lookup) { replaced_lookup() = std::move(lookup); }

}  // namespace tarnwick
