#pragma once

#include <string>

#include "network/endpoint.h"

namespace tarnwick {

// One GET of "/" to the device through the proxy, with the user agent
// "MFP SoapClient", answering with the HTTP status. Used to learn whether the
// proxy demands authentication and to test credentials, which apply to this
// one request only. Bounded in time, so that a dead proxy cannot hang the
// caller. Blocks the calling thread.
struct ProxyProbe {
    Endpoint target;  // the device's host, at port 80 unless the application named one
    std::string proxy;
    std::string proxy_port;
    const char* user = nullptr;  // both null: no credentials sent
    const char* pass = nullptr;

    static constexpr long kConnectTimeoutMs = 3000;
    static constexpr long kTotalTimeoutMs = 5000;

    // The status code; false with the transport's message when no status
    // arrived (the proxy could not be reached, did not answer in time, ...).
    bool run(long& status, std::string& error) const;
};

}  // namespace tarnwick
