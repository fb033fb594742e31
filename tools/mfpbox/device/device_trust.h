#pragma once

// How mfpbox trusts a device over https: --cacert FILE, --pin sha256//...,
// or, with neither, the key recorded in known_devices the first time, once
// the user said yes on the terminal or gave --trust-new (trust on first
// use, first_use.h). --cacert, --pin and --trust-new imply --https.

#include <memory>
#include <string>

#include "device/first_use.h"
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
    // With neither: the key decided on first use, shared by every copy.
    std::shared_ptr<FirstUse> first_use;
};

// From the options; `emulator_pin` is the built-in emulator's key, trusted as
// it is ("" for a real device).
HttpsTrust https_trust(const GlobalOptions& options, const std::string& emulator_pin);

// Sets the trust of a client pointed at `device` (set_server done with
// trust.on, the proxy route decided). Throws CommandError: 77 for a key that
// differs from the one recorded (naming the line to remove) or a new key
// not trusted, 69 when no TLS connection can be made, 64 for a malformed
// --pin or a missing --cacert file, 78 for a damaged known_devices or a
// file others may change.
void set_device_trust(tarnwick::MfpSoapClient& client, const HttpsTrust& trust,
                      const std::string& device, bool proxy, unsigned int timeout_msec);

}  // namespace mfpbox
