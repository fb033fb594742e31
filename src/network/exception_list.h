#pragma once

#include <string>
#include <vector>

#include "tarnwick/network.h"

namespace tarnwick {

// The proxy exception list read from its text: tokens separated by any run
// of blanks, "*", ",", ";", tabs and line feeds (and NUL bytes), so that both
// "<local>;192.168.*;*.example.com" and a no_proxy text such as
// "localhost,.example.com" split alike. A star is a separator, so a wildcard
// entry loses its stars ("*.example.com" gives ".example.com", "192.168.*"
// gives "192.168."). "<local>" sets bypass_local instead of making an entry.
struct ExceptionList {
    bool bypass_local = false;
    std::vector<NetworkAddressInfo> entries;  // in the order of the text

    static ExceptionList parse(const std::string& text);
};

}  // namespace tarnwick
