#pragma once

// The device a front end (a command, sync and watch, serve) talks to, as the
// global options name it: -d HOST[:PORT] or the built-in --emulator (started
// here), the log they ask for, and the setup every client of the run is made
// from (account, --timeout, proxy, https trust).

#include <memory>
#include <string>

#include "device/client_setup.h"
#include "device/options.h"
#include "device/tool_log.h"

namespace mfpemu {
class Emulator;
}

namespace mfpbox {

class DeviceSite {
  public:
    // Throws CommandError when no device or both kinds are named, or the
    // log file cannot be opened.
    explicit DeviceSite(const GlobalOptions& options);
    ~DeviceSite();
    DeviceSite(const DeviceSite&) = delete;
    DeviceSite& operator=(const DeviceSite&) = delete;

    const ClientSetup& setup() const { return setup_; }
    // The address the clients talk to ("127.0.0.1:PORT" for the emulator).
    const std::string& device() const { return setup_.device; }
    // The device as records keep it: the address as given, or "emulator"
    // for the built-in one, whose port changes every run.
    const std::string& identity() const { return identity_; }
    bool emulated() const { return emulator_ != nullptr; }

  private:
    ToolLog log_;
    std::unique_ptr<mfpemu::Emulator> emulator_;
    std::string identity_;
    ClientSetup setup_;
};

}  // namespace mfpbox
