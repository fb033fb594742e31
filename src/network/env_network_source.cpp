#include "network/env_network_source.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstdlib>

#include "network/host_port.h"

namespace tarnwick {

namespace {

// The first of the two variables that is set and not empty.
std::optional<std::string> read_env(const char* lower, const char* upper) {
    for (const char* name : {lower, upper}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return std::string(value);
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<SystemNetworkSource> SystemNetworkSource::create_default() {
    return std::make_shared<EnvNetworkSource>();
}

std::optional<std::string> EnvNetworkSource::strip_proxy_url(const std::string& value) {
    const std::optional<HostPort> named = HostPort::from_url(value);
    if (!named) return std::nullopt;
    return named->text();
}

bool EnvNetworkSource::proxy_text(std::optional<std::string>& text, int& error) {
    error = 0;
    text.reset();
    if (auto value = read_env("http_proxy", "HTTP_PROXY")) text = strip_proxy_url(*value);
    return true;
}

std::optional<std::string> EnvNetworkSource::exception_text() {
    return read_env("no_proxy", "NO_PROXY");
}

bool EnvNetworkSource::interfaces(std::vector<Interface>& list, int& error) {
    list.clear();
    error = 0;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) {
        error = errno;
        return false;
    }
    for (const ifaddrs* it = all; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_netmask == nullptr) continue;
        if (it->ifa_addr->sa_family != AF_INET || (it->ifa_flags & IFF_UP) == 0) continue;
        const auto* addr = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        const auto* mask = reinterpret_cast<const sockaddr_in*>(it->ifa_netmask);
        list.push_back(Interface{addr->sin_addr.s_addr, mask->sin_addr.s_addr});
    }
    freeifaddrs(all);
    return true;
}

}  // namespace tarnwick
