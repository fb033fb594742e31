#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// The three things the route decision reads from the system: the proxy
// setting ("host:port" text), the proxy exception list and the local IPv4
// interfaces. ProxyInfo calls it only from set_host, that is only while the
// proxy option is on. Tests replace it.
class SystemNetworkSource {
  public:
    struct Interface {
        std::uint32_t ip;    // network byte order
        std::uint32_t mask;  // network byte order
    };

    virtual ~SystemNetworkSource() = default;

    // The proxy text, or no value when no proxy is set. False with a system
    // error code when the setting cannot be queried at all.
    virtual bool proxy_text(std::optional<std::string>& text, int& error) = 0;

    // The exception list text, or no value when there is none.
    virtual std::optional<std::string> exception_text() = 0;

    // The local IPv4 interfaces in the order the system lists them. False with
    // a system error code when they cannot be listed.
    virtual bool interfaces(std::vector<Interface>& list, int& error) = 0;

    // The process environment and getifaddrs.
    static std::shared_ptr<SystemNetworkSource> create_default();
};

}  // namespace tarnwick
