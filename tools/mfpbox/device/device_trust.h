#pragma once

// How mfpbox trusts a device over https: --cacert FILE, --pin sha256//...,
// or, with neither, the key recorded in known_devices the first time
// (trust on first use). --cacert and --pin imply --https.

#include <memory>
#include <string>

#include "device/options.h"
#include "tarnwick/client.h"

namespace CLI {
class App;
}
namespace mfpemu {
class Emulator;
}

namespace mfpbox {

void add_https_options(CLI::App& app, GlobalOptions& options);

// Whether the device is talked to over https.
bool wants_https(const GlobalOptions& options);

// The built-in emulator with its demonstration data, serving https when the
// options ask for it.
std::unique_ptr<mfpemu::Emulator> start_builtin_emulator(const GlobalOptions& options);

// The https options as a client needs them, copied wherever one is made.
struct HttpsTrust {
    bool on = false;
    std::string cacert;
    std::string pin;  // --pin, or the built-in emulator's own key
};

// From the options; `emulator_pin` is the built-in emulator's key, trusted as
// it is ("" for a real device).
HttpsTrust https_trust(const GlobalOptions& options, const std::string& emulator_pin);

// Sets the trust of a client pointed at `device` (set_server done with
// trust.on, the proxy route decided). Throws CommandError: 77 for a key that
// differs from the one recorded (naming the line to remove), 69 when no TLS
// connection can be made, 64 for a malformed --pin or a missing --cacert
// file, 78 for a damaged known_devices.
void set_device_trust(tarnwick::MfpSoapClient& client, const HttpsTrust& trust,
                      const std::string& device, bool proxy, unsigned int timeout_msec);

}  // namespace mfpbox
