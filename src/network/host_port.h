#pragma once

#include <string>

namespace tarnwick {

// A device host text split into host and port: "printer:8080" gives
// ("printer", "8080"). The port is empty when the text does not end in a
// colon followed by digits only.
struct HostPort {
    std::string host;
    std::string port;

    static HostPort split(const std::string& text);
};

}  // namespace tarnwick
