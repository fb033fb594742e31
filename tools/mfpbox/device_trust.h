#pragma once

// How mfpbox trusts a device over https: --cacert FILE, --pin sha256//...,
// or, with neither, the key recorded in known_devices the first time
// (trust on first use). --cacert and --pin imply --https.

#include <string>

#include "options.h"
#include "tarnwick/client.h"

namespace CLI {
class App;
}

namespace mfpbox {

void add_https_options(CLI::App& app, GlobalOptions& options);

// Whether the device is talked to over https.
bool wants_https(const GlobalOptions& options);

// Sets the client's trust for the device it was pointed at (set_server done,
// the proxy route decided). `emulator_pin` is the built-in emulator's key,
// trusted as it is; empty for a real device. Throws CommandError: 77 for a
// key that differs from the one recorded (naming the line to remove), 69 when
// no TLS connection can be made, 64 for a malformed --pin or a missing
// --cacert file.
void set_device_trust(tarnwick::MfpSoapClient& client, const GlobalOptions& options,
                      const std::string& device, const std::string& emulator_pin);

}  // namespace mfpbox
