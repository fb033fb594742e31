/*
 * Settles at construction which device the run talks to: the built-in emulator is started or the
 * given address is taken, and the client setup is built last from the result.
 */
#include "device/device_site.h"

#include "base/exit_code.h"
#include "device/device_trust.h"
#include "mfpemu/emulator.h"

namespace mfpbox {

DeviceSite::DeviceSite(const GlobalOptions& options) : log_(options) {
    // Checked before the emulator starts, so a refused pair of options leaves nothing running.
    if (options.emulator && !options.device.empty()) {
        throw CommandError(EXIT_USAGE, "give either --emulator or -d/--device, not both");
    }
    std::string device;
    if (options.emulator) {
        // The emulator has to exist before its address and, further down, its TLS pin can be read.
        emulator_ = start_builtin_emulator(options);
        device = emulator_->address();
        identity_ = "emulator";
    } else if (!options.device.empty()) {
        device = options.device;
        identity_ = options.device;
    } else {
        throw CommandError(EXIT_USAGE,
                           "no device named; give -d HOST[:PORT] (or set MFPBOX_DEVICE), or "
                           "--emulator to try the built-in emulator");
    }
    setup_ = client_setup(options, device, emulator_ ? emulator_->tls_pin() : "");
}

// The clients made from the setup are gone by now; the emulator goes last.
DeviceSite::~DeviceSite() = default;

}  // namespace mfpbox
