#include "route_explainer.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "exit_code.h"
#include "tarnwick/client.h"
#include "tarnwick/network.h"

namespace mfpbox {

namespace {

// The first of the variables that is set and not empty.
std::optional<std::string> env_text(const char* lower, const char* upper) {
    for (const char* name : {lower, upper}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return std::string(name) + "=" + value;
    }
    return std::nullopt;
}

// "http://user:pass@proxy:3128/" -> "proxy:3128"; credentials are never shown.
std::string proxy_host_port(std::string text) {
    if (const auto at = text.rfind('@'); at != std::string::npos) text.erase(0, at + 1);
    if (const auto scheme = text.find("://"); scheme != std::string::npos)
        text.erase(0, scheme + 3);
    if (const auto slash = text.find('/'); slash != std::string::npos) text.erase(slash);
    if (text.find(':') == std::string::npos) text += ":80";
    return text;
}

std::string dotted(std::uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr in{};
    in.s_addr = address;
    inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

std::vector<tarnwick::NetworkInterfaceInfo> local_interfaces() {
    std::vector<tarnwick::NetworkInterfaceInfo> list;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return list;
    for (ifaddrs* i = all; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_netmask == nullptr ||
            i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        list.emplace_back(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr,
                          reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
    }
    freeifaddrs(all);
    return list;
}

// Whether the no_proxy entry token (of the variable name) sends d's host
// direct; sets d.rule when it does.
bool matches_exception(const std::string& token, const std::string& name, std::uint32_t ip,
                       RouteDecision& d) {
    if (token == "<local>") {
        for (const auto& itf : local_interfaces()) {
            if ((ip & itf.get_mask()) == itf.get_net()) {
                d.rule = "\"<local>\" in " + name + ", and " + d.ip +
                         " is on the network of the local interface " + dotted(itf.get_ip()) +
                         " (mask " + dotted(itf.get_mask()) + ")";
                return true;
            }
        }
        return false;
    }
    tarnwick::NetworkAddressInfo entry(token.c_str());
    bool match = false;
    if (entry.get_type() == tarnwick::NetworkAddressInfo::ADDRESS_TYPE_ADDRESS) {
        match = (ip & entry.get_mask()) == entry.get_net();
    } else if (entry.get_type() == tarnwick::NetworkAddressInfo::ADDRESS_TYPE_DOMAIN) {
        const auto found = d.host.find(token);
        match = found != std::string::npos && found + token.size() == d.host.size();
    }
    if (!match) return false;
    d.rule =
        "the entry \"" + token + "\" of " + name + " matches " +
        (entry.get_type() == tarnwick::NetworkAddressInfo::ADDRESS_TYPE_ADDRESS ? d.ip : d.host);
    return true;
}

}  // namespace

RouteDecision explain_route(const std::string& device) {
    tarnwick::ServerInfo server;
    if (!server.set_host(device.c_str())) {
        throw CommandError(EXIT_UNREACHABLE, "proxy explain: cannot resolve \"" + device +
                                                 "\"; give HOST[:PORT] with a known host");
    }
    RouteDecision d;
    d.host = server.get_host();
    d.ip = server.get_ip();
    in_addr parsed{};
    const std::uint32_t ip = inet_pton(AF_INET, d.ip.c_str(), &parsed) == 1 ? parsed.s_addr : ~0u;

    const std::optional<std::string> proxy = env_text("http_proxy", "HTTP_PROXY");
    if (!proxy) {
        d.rule = "no system proxy is set (http_proxy and HTTP_PROXY are empty)";
        return d;
    }
    const std::string proxy_name = proxy->substr(0, proxy->find('='));
    const std::optional<std::string> exceptions = env_text("no_proxy", "NO_PROXY");
    if (exceptions) {
        const std::string name = exceptions->substr(0, exceptions->find('='));
        const std::string list = exceptions->substr(name.size() + 1);
        const char* const separators = " *,;\t\n";
        std::size_t pos = 0;
        while ((pos = list.find_first_not_of(separators, pos)) != std::string::npos) {
            const std::size_t end = list.find_first_of(separators, pos);
            const std::string token = list.substr(pos, end - pos);
            pos = end;
            if (matches_exception(token, name, ip, d)) return d;
        }
    }
    d.direct = false;
    d.proxy = proxy_host_port(proxy->substr(proxy_name.size() + 1));
    d.rule = proxy_name + " names the proxy and " +
             (exceptions ? "no entry of " + exceptions->substr(0, exceptions->find('=')) +
                               " matches " + d.host
                         : std::string("no_proxy and NO_PROXY are empty"));
    return d;
}

}  // namespace mfpbox
