#pragma once

// One run of mfpbox against one device: the library's client (started, with
// account, namespace, time limit and log set up from the global options), an
// in-process emulator for --emulator, and the loop that waits for results.
//
// Results arrive on the library's worker threads and are handed over to the
// main thread through a QueuedResultWindow; run() polls its descriptor beside
// the Ctrl-C descriptor, so every result is handled on the main thread. A
// request with one final result and no progress display is waited for with
// the library's SyncClient instead, which hands the result to this thread.

#include <cstddef>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/box_address.h"
#include "device/options.h"
#include "tarnwick/client.h"
#include "term/progress.h"

namespace mfpemu {
class Emulator;
}

namespace mfpbox {

class Session {
  public:
    // Connects nothing yet: names the device, sets the account (reading its
    // password) and starts the service. Throws CommandError.
    explicit Session(const GlobalOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    using Start = std::function<int(tarnwick::MfpSoapClient&)>;
    using Handle = std::function<void(tarnwick::ResultInfo&)>;

    // Queues one request with start and handles its results with handle until
    // `finals` results (progress notices not counted) have arrived. A result
    // that did not succeed is not handed to handle; the first such one is
    // thrown as a CommandError once the request is over. Ctrl-C cancels the
    // request, waits for its end and throws the interrupted error.
    void run(const std::string& what, const Start& start, const Handle& handle,
             std::size_t finals = 1);

    // The directory the library writes downloads and thumbnails into.
    void set_download_dir(const std::string& dir);

    // The box as the device numbers it: a typed number the device's list of
    // boxes of that kind does not hold verbatim ("user/1") is matched by its
    // value ("user/0001"), said at -v. The list is read once per kind.
    BoxAddress box(const std::string& text);
    BoxAddress resolve(const BoxAddress& typed);

    // The box password from the global options, or "" when none is given.
    const std::string& box_password();
    // The address the client talks to ("127.0.0.1:PORT" for the emulator).
    const std::string& device() const { return device_; }
    bool emulated() const { return emulator_ != nullptr; }

    const GlobalOptions& options() const { return options_; }
    Progress& progress() { return progress_; }

  private:
    void open_log();
    void on_message(unsigned int message, std::intptr_t lparam);
    // run() for one final result without a progress display: the library's
    // own wait (SyncClient) on this thread, Ctrl-C watched beside it.
    void run_waiting(const std::string& what, const Start& start, const Handle& handle);

    const GlobalOptions& options_;
    std::ofstream log_file_;
    std::ostream* log_ = nullptr;
    std::unique_ptr<mfpemu::Emulator> emulator_;
    std::string device_;
    std::map<tarnwick::BOX_TYPE, std::vector<std::string>> box_numbers_;  // as listed
    bool box_password_read_ = false;
    std::string box_password_;
    Progress progress_;

    // The request in flight, as run() set it up.
    struct Current;
    Current* current_ = nullptr;

    std::unique_ptr<tarnwick::QueuedResultWindow> window_;
    // Last, so that it is destroyed first: its workers stop before the window
    // and the emulator they use go away.
    std::unique_ptr<tarnwick::MfpSoapClient> client_;
};

}  // namespace mfpbox
