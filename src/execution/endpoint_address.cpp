#include "execution/endpoint_address.h"

#include <cstring>

namespace tarnwick {

std::string endpoint_address(const char* endpoint) {
    if (endpoint == nullptr) return "";
    static constexpr char kScheme[] = "http://";
    const char* start = endpoint;
    if (std::strncmp(start, kScheme, sizeof kScheme - 1) == 0) start += sizeof kScheme - 1;
    const char* end = std::strchr(start, '/');
    return end ? std::string(start, end) : std::string(start);
}

}  // namespace tarnwick
