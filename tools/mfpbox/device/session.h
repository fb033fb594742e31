#pragma once

// One run of mfpbox against one device for the commands: the device named
// by the global options (DeviceSite: the log, --emulator, the client
// setup), the driver that runs the requests on this thread, Ctrl-C during a
// request as the driver's stop, and the progress display fed by the
// download notices.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/box_address.h"
#include "device/device_driver.h"
#include "device/device_site.h"
#include "device/options.h"
#include "device/signal_bridge.h"
#include "device/stop_signal.h"
#include "term/progress.h"

namespace mfpbox {

class Session {
  public:
    // Names the device, sets the account (reading its password) and starts
    // the service. Throws CommandError.
    explicit Session(const GlobalOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    using Start = DeviceCall::Start;
    using Handle = DeviceCall::Take;

    // Runs one request and hands each final result that succeeded to
    // handle, until `finals` final results arrived; the first failure is
    // thrown as a CommandError once the request is over. Ctrl-C cancels the
    // request and throws the interrupted error.
    void run(const std::string& what, const Start& start, const Handle& handle,
             std::size_t finals = 1);

    // The directory the library writes downloads and thumbnails into.
    void set_download_dir(const std::string& dir) { driver_->set_download_dir(dir); }

    // The box as the device numbers it: a typed number the device's list of
    // boxes of that kind does not hold verbatim ("user/1") is matched by its
    // value ("user/0001"), said at -v. The list is read once per kind.
    BoxAddress box(const std::string& text);
    BoxAddress resolve(const BoxAddress& typed);

    // The box password from the global options, or "" when none is given.
    const std::string& box_password();
    // The address the client talks to ("127.0.0.1:PORT" for the emulator).
    const std::string& device() const { return site_.device(); }
    bool emulated() const { return site_.emulated(); }

    const GlobalOptions& options() const { return options_; }
    Progress& progress() { return progress_; }
    DeviceDriver& driver() { return *driver_; }

  private:
    const GlobalOptions& options_;
    DeviceSite site_;
    StopSignal stop_;
    SignalBridge bridge_;
    std::map<tarnwick::BOX_TYPE, std::vector<std::string>> box_numbers_;  // as listed
    bool box_password_read_ = false;
    std::string box_password_;
    Progress progress_;
    // Last, so that it stops before the stop signal and the site go.
    std::unique_ptr<DeviceDriver> driver_;
};

}  // namespace mfpbox
