#pragma once

// `mfpbox proxy explain`: how the library will reach a device with --proxy,
// and which rule decides it, worked out from the same system sources (the
// environment's http_proxy / no_proxy and the local interfaces) without
// contacting the device or the proxy.

#include <string>

namespace mfpbox {

struct RouteDecision {
    std::string host;  // as given, without the port
    std::string ip;    // its IPv4 address
    bool direct = true;
    std::string proxy;  // "host:port" when through the proxy
    std::string rule;   // why, in one sentence
};

// Throws CommandError (69) when the host cannot be resolved.
RouteDecision explain_route(const std::string& device);

}  // namespace mfpbox
