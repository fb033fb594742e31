#pragma once

// One connection to the device for one thread of a sync pass: a driver of
// its own (its own client, worker and connection). Every call blocks that
// thread until the request's end; a stop of the pass cancels it on the
// device and the call returns at once (DeviceDriver's rules).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/exit_code.h"
#include "device/box_address.h"
#include "device/client_setup.h"
#include "device/device_driver.h"
#include "device/stop_signal.h"
#include "tarnwick/client.h"

namespace mfpbox::sync {

// Everything a link needs to reach the device, read once from the options.
struct LinkSettings {
    ClientSetup client;
    // The device as the ledger knows it: the address as given, or
    // "emulator" for the built-in one, whose port changes every run.
    std::string identity;
    std::string box_password;
    // Boxes with a password of their own, by BoxAddress::key().
    std::map<std::string, std::string> box_passwords;
    // How often a download job asks whether its file is ready.
    unsigned int check_interval_msec = 100;
};

struct DocEntry {
    std::string name;
    unsigned int pages = 0;
    std::string save_date;
};

// How a call ended.
struct LinkOutcome {
    tarnwick::RESULT_CODE code = tarnwick::RESULT_CODE_SUCCESS;
    bool stopped = false;  // the pass was stopped while it ran
    ExitCode exit = EXIT_OK;
    std::string message;  // for people: what failed and what to try

    bool ok() const { return code == tarnwick::RESULT_CODE_SUCCESS && !stopped; }
};

class DeviceLink {
  public:
    // Starts the client; downloads go to work_dir. Throws CommandError when
    // the device address or the proxy is refused.
    DeviceLink(const LinkSettings& settings, const std::string& work_dir, const StopSignal& stop);

    // Where the next downloads go; only between calls.
    void set_work_dir(const std::string& dir) { driver_.set_download_dir(dir); }

    LinkOutcome list(const BoxAddress& box, std::vector<DocEntry>& docs);
    // The page as a file in work_dir; its path in `path`.
    LinkOutcome download(const BoxAddress& box, tarnwick::IMAGE_TYPE type, const std::string& name,
                         unsigned int page, std::string& path);
    LinkOutcome remove(const BoxAddress& box, const std::string& name);

  private:
    // The outcome of one call of the driver's (or of an operation on it).
    template <typename F>
    LinkOutcome outcome_of(F call);
    tarnwick::BoxHandle box_handle(const BoxAddress& box) const;

    const LinkSettings& settings_;
    DeviceDriver driver_;
};

}  // namespace mfpbox::sync
