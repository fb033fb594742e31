#pragma once

// Trust on first use, as ssh asks for it: a device's https key that
// known_devices holds must be the one it presents now; a key it does not
// hold yet is shown and asked about on the terminal before any credential
// is sent (or taken as it is with --trust-new, as ssh's accept-new), and
// refused without a terminal. Decided once per run: every client made from
// one setup (the jobs of sync, serve's gateways) pins the key decided first.

#include <string>

#include "base/mutex.h"
#include "tarnwick/client.h"

namespace mfpbox {

class FirstUse {
  public:
    explicit FirstUse(bool trust_new) : trust_new_(trust_new) {}

    // The pin to trust for `device` (set_server done, the proxy route
    // decided on client). Throws CommandError: 77 for a key that changed,
    // one not known off a terminal, or one the user did not trust; 69 when
    // no TLS connection can be made; 78 for a known_devices that cannot be
    // read or that others may change; 73 when it cannot be written.
    std::string pin_for(const tarnwick::MfpSoapClient& client, const std::string& device,
                        bool proxy, unsigned int timeout_msec);

  private:
    std::string decide(const tarnwick::MfpSoapClient& client, const std::string& device, bool proxy,
                       unsigned int timeout_msec) const;

    const bool trust_new_;
    Mutex mutex_;
    std::string pin_ TARNWICK_GUARDED_BY(mutex_);  // empty until decided
};

}  // namespace mfpbox
