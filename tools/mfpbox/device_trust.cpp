/*
 * Chooses what a client has to check about a device's https identity and sets it on that client.
 * set_device_trust() goes through the sources in a fixed order: the CA file and pin from the
 * options, then the emulator's pin, then the known_devices record. Only the last opens a
 * connection of its own, to read the key the device presents and compare or record it. Without
 * https the client is left untouched.
 */
#include "device_trust.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>

#include "exit_code.h"
#include "known_devices.h"

namespace mfpbox {

namespace {

// The key the device presents now; the caller compares or records it.
std::string current_pin(const tarnwick::MfpSoapClient& client, const GlobalOptions& options,
                        const std::string& device) {
    std::string error;
    // The probe takes its proxy from the client, so the client's proxy has to be set before this
    // is called; null stands for no proxy option.
    const tarnwick::ProxyInfo* proxy = options.proxy ? &client.get_proxy_info() : nullptr;
    // Adding 0.5 rounds to the nearest millisecond, since the cast only cuts off: 0.2507 s is
    // 250.7, then 251.2, and so 251 instead of 250.
    const auto timeout_ms = static_cast<unsigned int>(options.timeout_seconds * 1000.0 + 0.5);
    std::string pin = tarnwick::fetch_public_key_pin(device.c_str(), proxy, timeout_ms, error);
    // An empty pin is the sign of failure here; error then goes into the message as the reason.
    if (pin.empty()) {
        throw CommandError(EXIT_UNREACHABLE, "no https connection to " + device + " (" + error +
                                                 "); check -d HOST[:PORT] and that the device "
                                                 "serves https there");
    }
    return pin;
}

// Ends in one of three ways: a changed key throws, a new one is recorded and announced, and an
// unchanged one passes silently.
void trust_on_first_use(tarnwick::MfpSoapClient& client, const GlobalOptions& options,
                        const std::string& device) {
    const KnownDevices store(KnownDevices::default_path());
    const std::string key = KnownDevices::key_of(device);
    const std::optional<KnownDevices::Entry> known = store.find(key);
    const std::string pin = current_pin(client, options, device);
    // Compared before anything is stored or set, so a changed key leaves both the record and the
    // client as they were.
    if (known && known->pin != pin) {
        const std::string line = std::to_string(known->line);
        throw CommandError(EXIT_NOPERM,
                           "the key of " + key + " has changed: it presents " + pin + ", but " +
                               store.path() + " line " + line + " recorded " + known->pin +
                               ". Someone may be in between; if the device really has a new "
                               "certificate, remove line " +
                               line + " of " + store.path() + " and run again");
    }
    // There is nothing to compare a first key with, so it is accepted and printed with its place
    // in the store for the user to check.
    if (!known) {
        const std::size_t line = store.add(key, pin);
        std::cerr << "mfpbox: first https connection to " << key << ": its key " << pin
                  << " is now recorded in " << store.path() << " line " << line
                  << "; compare it with the device's certificate\n";
    }
    // Holds the client to the key just compared or recorded, since the probe was a separate
    // connection.
    client.set_pinned_public_key(pin.c_str());
}

}  // namespace

void add_https_options(CLI::App& app, GlobalOptions& o) {
    app.add_flag("--https", o.https,
                 "Talk to the device over https; its key is recorded in known_devices the first "
                 "time and must stay the same (see --pin, --cacert)");
    app.add_option("--cacert", o.cacert,
                   "Trust the device's certificate when FILE (PEM) signed it; implies --https");
    app.add_option("--pin", o.pin,
                   "Trust the device whose public key has this pin, sha256//BASE64; implies "
                   "--https");
}

// A CA file or a pin is enough without the https flag, so callers should ask this function and not
// read o.https alone.
bool wants_https(const GlobalOptions& o) { return o.https || !o.cacert.empty() || !o.pin.empty(); }

void set_device_trust(tarnwick::MfpSoapClient& client, const GlobalOptions& options,
                      const std::string& device, const std::string& emulator_pin) {
    if (!wants_https(options)) return;
    if (!options.cacert.empty()) {
        // Tested before the client gets the path, so an unreadable file ends as a usage error that
        // names the option.
        if (access(options.cacert.c_str(), R_OK) != 0) {
            throw CommandError(EXIT_USAGE, "cannot read --cacert " + options.cacert +
                                               "; give the PEM file of the device's certificate "
                                               "or of its CA");
        }
        client.set_ca_file(options.cacert.c_str());
    }
    // The client itself judges the form of the pin, and false from it becomes the usage error.
    if (!options.pin.empty() && !client.set_pinned_public_key(options.pin.c_str())) {
        throw CommandError(EXIT_USAGE,
                           "--pin needs sha256// followed by the 44 base64 characters of the "
                           "key's SHA-256, as mfp-emulator --tls or openssl print it");
    }
    // Both may be given, and both are then set above. Either one keeps known_devices out of it:
    // nothing is looked up or recorded.
    if (!options.cacert.empty() || !options.pin.empty()) return;
    if (!emulator_pin.empty()) {
        client.set_pinned_public_key(emulator_pin.c_str());
        return;
    }
    trust_on_first_use(client, options, device);
}

}  // namespace mfpbox
