#pragma once

#include <optional>
#include <string>

#include "network/system_network_source.h"

namespace tarnwick {

// The Linux convention: http_proxy (then HTTP_PROXY) names the proxy,
// no_proxy (then NO_PROXY) the exceptions; getifaddrs lists the interfaces.
class EnvNetworkSource : public SystemNetworkSource {
  public:
    bool proxy_text(std::optional<std::string>& text, int& error) override;
    std::optional<std::string> exception_text() override;
    bool interfaces(std::vector<Interface>& list, int& error) override;

    // "scheme://user:pass@host:port/path" -> "host:port". Scheme, credentials
    // and path are dropped, so credentials in the variable are never used or
    // logged. No value when nothing is left.
    static std::optional<std::string> strip_proxy_url(const std::string& value);
};

}  // namespace tarnwick
