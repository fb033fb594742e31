#pragma once

#include <string>

namespace tarnwick {

// The device address ("host" or "host:port") of a SOAP endpoint
// "http://address/..." or "https://address/...", so that a job reaches the web server of the device
// its request was made for, whatever the client's server is now. A text
// without the scheme gives everything up to the first '/'.
std::string endpoint_address(const char* endpoint);

}  // namespace tarnwick
