/*
 * Converts with inet_pton and inet_ntop; s_addr passes through without a byte swap, so values can
 * be masked and compared directly in network order.
 */
#include "network/ipv4_text.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace tarnwick {

std::uint32_t ipv4_from_text(const char* text) {
    in_addr addr{};
    if (text == nullptr || inet_pton(AF_INET, text, &addr) != 1) return 0xFFFFFFFFu;
    return addr.s_addr;
}

std::string ipv4_to_text(std::uint32_t value) {
    in_addr addr{};
    addr.s_addr = value;
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr, buf, sizeof buf);
    return buf;
}

}  // namespace tarnwick
