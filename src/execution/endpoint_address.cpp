/*
 * Cuts the host and optional port out of an endpoint text; null gives an empty string.
 */
#include "execution/endpoint_address.h"

#include <cstring>

namespace tarnwick {

std::string endpoint_address(const char* endpoint) {
    if (endpoint == nullptr) return "";
    const char* start = endpoint;
    for (const char* scheme : {"http://", "https://"}) {
        const std::size_t length = std::strlen(scheme);
        if (std::strncmp(start, scheme, length) == 0) start += length;
    }
    const char* end = std::strchr(start, '/');
    return end ? std::string(start, end) : std::string(start);
}

}  // namespace tarnwick
