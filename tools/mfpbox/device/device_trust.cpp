#include "device/device_trust.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>

#include "base/exit_code.h"
#include "device/guarded_file.h"
#include "device/known_devices.h"
#include "mfpemu/emulator.h"

namespace mfpbox {

namespace {

// The key the device presents now; the caller compares or records it.
std::string current_pin(const tarnwick::MfpSoapClient& client, const std::string& device,
                        bool proxy, unsigned int timeout_msec) {
    std::string error;
    const tarnwick::ProxyInfo* route = proxy ? &client.get_proxy_info() : nullptr;
    std::string pin = tarnwick::fetch_public_key_pin(device.c_str(), route, timeout_msec, error);
    if (pin.empty()) {
        throw CommandError(EXIT_UNREACHABLE, "no https connection to " + device + " (" + error +
                                                 "); check -d HOST[:PORT] and that the device "
                                                 "serves https there");
    }
    return pin;
}

void trust_on_first_use(tarnwick::MfpSoapClient& client, const std::string& device, bool proxy,
                        unsigned int timeout_msec) {
    const KnownDevices store(KnownDevices::default_path());
    const std::string key = KnownDevices::key_of(device);
    const std::optional<KnownDevices::Entry> known = store.find(key);
    const std::string pin = current_pin(client, device, proxy, timeout_msec);
    if (known && known->pin != pin) {
        const std::string line = std::to_string(known->line);
        throw CommandError(EXIT_NOPERM,
                           "the key of " + key + " has changed: it presents " + pin + ", but " +
                               store.path() + " line " + line + " recorded " + known->pin +
                               ". Someone may be in between; if the device really has a new "
                               "certificate, remove line " +
                               line + " of " + store.path() + " and run again");
    }
    if (!known) {
        const std::size_t line = store.add(key, pin);
        std::cerr << "mfpbox: first https connection to " << key << ": its key " << pin
                  << " is now recorded in " << store.path() << " line " << line
                  << "; compare it with the device's certificate\n";
    }
    client.set_pinned_public_key(pin.c_str());
}

}  // namespace

void add_https_options(CLI::App& app, GlobalOptions& o) {
    app.add_flag("--https", o.https,
                 "Talk to the device over https; its key is recorded in known_devices the first "
                 "time and must stay the same (see --pin, --cacert)");
    app.add_option("--cacert", o.cacert,
                   "Trust the device's certificate when FILE (PEM) signed it; implies --https")
        ->type_name("FILE");
    app.add_option("--pin", o.pin,
                   "Trust the device whose public key has this pin, sha256//BASE64; implies "
                   "--https")
        ->type_name("PIN");
}

bool wants_https(const GlobalOptions& o) { return o.https || !o.cacert.empty() || !o.pin.empty(); }

std::unique_ptr<mfpemu::Emulator> start_builtin_emulator(const GlobalOptions& options) {
    mfpemu::EmulatorOptions emulated;
    emulated.tls = wants_https(options);
    auto emulator = std::make_unique<mfpemu::Emulator>(emulated);
    mfpemu::seed_demo(emulator->device());
    return emulator;
}

HttpsTrust https_trust(const GlobalOptions& o, const std::string& emulator_pin) {
    HttpsTrust trust;
    trust.on = wants_https(o);
    trust.cacert = o.cacert;
    trust.pin = o.cacert.empty() && o.pin.empty() ? emulator_pin : o.pin;
    return trust;
}

void set_device_trust(tarnwick::MfpSoapClient& client, const HttpsTrust& trust,
                      const std::string& device, bool proxy, unsigned int timeout_msec) {
    if (!trust.on) return;
    if (!trust.cacert.empty()) {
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
    if (trust.cacert.empty() && trust.pin.empty()) {
        trust_on_first_use(client, device, proxy, timeout_msec);
    }
}

}  // namespace mfpbox
