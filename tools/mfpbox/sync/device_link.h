#pragma once

// One connection to the device for one thread of a sync pass: a client of
// its own (its own worker and connection) with a result window owned by the
// thread that made the link. Every call blocks that thread until the
// request's final result; when the pass is stopped meanwhile, the request is
// cancelled on the device and the call returns once the library says it
// ended (or after a grace period).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/exit_code.h"
#include "device/box_address.h"
#include "device/client_setup.h"
#include "device/device_trust.h"
#include "tarnwick/client.h"

namespace mfpbox::sync {

class StopSignal;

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
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // Where the next downloads go; only between calls.
    void set_work_dir(const std::string& dir) { client_->set_download_dir(dir.c_str()); }

    LinkOutcome list(const BoxAddress& box, std::vector<DocEntry>& docs);
    // The page as a file in work_dir; its path in `path`.
    LinkOutcome download(const BoxAddress& box, tarnwick::IMAGE_TYPE type, const std::string& name,
                         unsigned int page, std::string& path);
    LinkOutcome remove(const BoxAddress& box, const std::string& name);

  private:
    struct Call;
    LinkOutcome run(Call& call);
    tarnwick::BoxHandle box_handle(const BoxAddress& box) const;
    void on_message(unsigned int message, std::intptr_t lparam);

    const LinkSettings& settings_;
    const StopSignal& stop_;
    Call* current_ = nullptr;
    std::unique_ptr<tarnwick::QueuedResultWindow> window_;
    // Last, so that its workers stop before the window goes away.
    std::unique_ptr<tarnwick::MfpSoapClient> client_;
};

}  // namespace mfpbox::sync
