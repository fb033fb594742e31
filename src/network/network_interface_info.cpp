#include "network/ipv4_text.h"
#include "tarnwick/network.h"

namespace tarnwick {

NetworkInterfaceInfo::NetworkInterfaceInfo(std::uint32_t ip, std::uint32_t mask)
    : ip_(ip), mask_(mask), net_(ip & mask) {}

std::string NetworkInterfaceInfo::toString() const {
    return "NetworkInterfaceInfo IP[" + ipv4_to_text(ip_) + "] Mask[" + ipv4_to_text(mask_) +
           "] Net[" + ipv4_to_text(net_) + "]";
}

}  // namespace tarnwick
