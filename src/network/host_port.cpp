#include "network/host_port.h"

namespace tarnwick {

HostPort HostPort::split(const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size()) return HostPort{text, ""};
    if (text.find_first_not_of("0123456789", colon + 1) != std::string::npos) {
        return HostPort{text, ""};
    }
    return HostPort{text.substr(0, colon), text.substr(colon + 1)};
}

}  // namespace tarnwick
