#pragma once

// How every client of mfpbox reaches the device: a command's session, each
// job of sync and watch, and serve's gateways are set up alike.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "device/device_trust.h"
#include "device/options.h"
#include "device/trace_sink.h"
#include "tarnwick/client.h"
#include "tarnwick/network.h"

namespace mfpbox {

struct ClientSetup {
    std::string device;  // HOST[:PORT]
    std::string ns;
    std::string user;  // empty: no account
    // The secrets, read when a client first needs them (after the device
    // is named), then kept for the other clients made from this setup.
    std::function<std::string()> password;
    bool proxy = false;
    std::string proxy_user;
    std::function<std::string()> proxy_password;  // only when the proxy asks
    unsigned int timeout_msec = 30000;
    // The bounds of each file transfer (0: none).
    unsigned int max_time_msec = tarnwick::HttpClient::DEFAULT_DOWNLOAD_TIMEOUT_MSEC;
    std::uint64_t max_filesize = tarnwick::HttpClient::DEFAULT_MAX_DOWNLOAD_BYTES;
    HttpsTrust https;
    // Sees every exchange of every client made from the setup; null: no
    // --trace. Shared by the setup's copies, so it outlives their clients.
    std::shared_ptr<TraceSink> trace;
};

// From the global options for `device`. `emulator_pin` is the built-in
// emulator's key ("" for a real device).
ClientSetup client_setup(const GlobalOptions& options, const std::string& device,
                         const std::string& emulator_pin);

// Settles now, on this thread, what the clients of the setup would settle
// when first made: the device's https trust (asked on the terminal for a
// new key), then the user's password (read, or asked). For commands whose
// clients are made later on threads of their own (sync, watch).
void settle_client_setup(const ClientSetup& setup);

// Names the device (the proxy route and its credentials, the https trust),
// sets the account, namespace, window, download directory (unless empty),
// time limits, the bounds of a file transfer and download check interval, and starts the service.
// Throws CommandError at the first step that fails.
void start_client(tarnwick::MfpSoapClient& client, const ClientSetup& setup,
                  tarnwick::ResultWindow* window, const std::string& download_dir,
                  unsigned int check_interval_msec);

}  // namespace mfpbox
