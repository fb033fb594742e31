/*
 * Turns the https options into the trust each client is given before it sends anything. One test
 * decides whether https is in use, and both the emulator's server side and the clients' trust
 * follow it. The options are gathered once into an HttpsTrust, which is then applied to a client
 * as a CA file, a pin, or the key decided on first use.
 */
#include "device/device_trust.h"

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "base/exit_code.h"
#include "device/guarded_file.h"
#include "mfpemu/emulator.h"

namespace mfpbox {

void add_https_options(CLI::App& app, GlobalOptions& o) {
    app.add_flag("--https", o.https,
                 "Talk to the device over https; a key known_devices does not hold yet is shown "
                 "and asked about on the terminal, then recorded, and must stay the same (see "
                 "--pin, --cacert, --trust-new)");
    app.add_flag("--trust-new", o.trust_new,
                 "Trust and record a device's key that known_devices does not hold yet, without "
                 "asking (as ssh's accept-new; a key that changed is still refused); implies "
                 "--https");
    app.add_option("--cacert", o.cacert,
                   "Trust the device's certificate when FILE (PEM) signed it; implies --https")
        ->type_name("FILE");
    app.add_option("--pin", o.pin,
                   "Trust the device whose public key has this pin, sha256//BASE64; implies "
                   "--https")
        ->type_name("PIN");
}

bool wants_https(const GlobalOptions& o) {
    return o.https || o.trust_new || !o.cacert.empty() || !o.pin.empty();
}

std::unique_ptr<mfpemu::Emulator> start_builtin_emulator(const GlobalOptions& options) {
    mfpemu::EmulatorOptions emulated;
    // The same test that turns trust.on on, so emulator and clients agree on https or plain http.
    emulated.tls = wants_https(options);
    auto emulator = std::make_unique<mfpemu::Emulator>(emulated);
    mfpemu::seed_demo(emulator->device());
    return emulator;
}

HttpsTrust https_trust(const GlobalOptions& o, const std::string& emulator_pin) {
    HttpsTrust trust;
    trust.on = wants_https(o);
    trust.cacert = o.cacert;
    // The emulator's key steps in only when the user named no trust of their own: with --emulator
    // --cacert ca.pem the pin stays empty and the CA file alone is set.
    trust.pin = o.cacert.empty() && o.pin.empty() ? emulator_pin : o.pin;
    // Copies of this HttpsTrust share the one FirstUse, so clients made from them get one
    // decision; a second call here would start a new one.
    trust.first_use = std::make_shared<FirstUse>(o.trust_new);
    return trust;
}

void set_device_trust(tarnwick::MfpSoapClient& client, const HttpsTrust& trust,
                      const std::string& device, bool proxy, unsigned int timeout_msec) {
    if (!trust.on) return;
    if (!trust.cacert.empty()) {
        // Tested first because check_guarded_path accepts a path that is not there yet.
        if (access(trust.cacert.c_str(), R_OK) != 0) {
            throw CommandError(EXIT_USAGE, "cannot read --cacert " + trust.cacert +
                                               "; give the PEM file of the device's certificate "
                                               "or of its CA");
        }
        // The CA decides whom the password goes to: guarded like known_devices.
        check_guarded_path(trust.cacert, "the --cacert file");
        client.set_ca_file(trust.cacert.c_str());
    }
    if (!trust.pin.empty() && !client.set_pinned_public_key(trust.pin.c_str())) {
        throw CommandError(EXIT_USAGE,
                           "--pin needs sha256// followed by the 44 base64 characters of the "
                           "key's SHA-256, as mfp-emulator --tls or openssl print it");
    }
    // Reached with neither option nor an emulator pin. This may connect to the device, ask on the
    // terminal and throw, so the client's server and proxy must be set by now.
    if (trust.cacert.empty() && trust.pin.empty()) {
        client.set_pinned_public_key(
            trust.first_use->pin_for(client, device, proxy, timeout_msec).c_str());
    }
}

}  // namespace mfpbox
