#pragma once

#include <memory>

#include "network/system_network_source.h"
#include "tarnwick/network.h"

namespace tarnwick {

// A ProxyInfo that reads the given system source instead of the process
// environment and getifaddrs (tests hand in a fake one).
ProxyInfo make_proxy_info(std::shared_ptr<SystemNetworkSource> source);

}  // namespace tarnwick
