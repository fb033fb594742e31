#pragma once

// How mfpbox drives the device, for every front end: the commands (Session),
// sync and watch (DeviceLink) and serve (BoxOperations, DownloadJobs). One
// driver owns one client of the library and runs requests on it from any
// thread; the calling thread blocks until the request's last result:
//
//   DeviceDriver driver(site.setup(), dir, stop, 500);
//   driver.run({"users", [](MfpSoapClient& c) { return c.service_user_get_list(); },
//               [&](ResultInfo& r) { ... }});
//
// Its rules hold for every front end alike:
// - a stop (the StopSignal: SIGINT, SIGTERM, serve's end) cancels every
//   request under way on the device and ends their waits at once; the
//   client then waits at most kStopWaitMsec for a worker that does not come
//   back (a device that took the connection and never answers), so a stop
//   ends well within a second; a request cancelled on its own (CancelFlag)
//   is waited for kCancelGraceMsec at most;
// - a document's pages are walked one by one and refused past
//   PageSet::kMaxPages (PageSet::every, which every front end takes the
//   page count the device claims through);
// - what failed is turned into the CommandError (ErrorReport) the tool
//   prints; a stop or a cancel into the interrupted error.
// Results are handed over by the library's worker, which waits until they
// are handled: a take runs on the worker's thread while the caller waits.
// The client is set up from the ClientSetup (account, --timeout, proxy,
// https trust) that DeviceSite made of the global options.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "base/mutex.h"
#include "device/client_setup.h"
#include "device/page_set.h"
#include "device/stop_signal.h"
#include "tarnwick/client.h"

namespace mfpbox {

// Lets a caller cancel its own request (a download the page gave up on).
class CancelFlag {
  public:
    bool cancelled() const { return cancelled_.load(); }

  private:
    friend class DeviceDriver;
    std::atomic<bool> cancelled_{false};
    std::atomic<int> req_id_{-1};
};

// One request: how to make it and what to do with its results.
struct DeviceCall {
    using Start = std::function<int(tarnwick::MfpSoapClient&)>;
    using Take = std::function<void(tarnwick::ResultInfo&)>;
    using Progress = std::function<void(const tarnwick::ResultInfo_DownloadProgress&)>;

    DeviceCall(std::string what_, Start start_, Take take_, Progress progress_ = nullptr,
               CancelFlag* cancel_ = nullptr, std::size_t finals_ = 1)
        : what(std::move(what_)),
          start(std::move(start_)),
          take(std::move(take_)),
          progress(std::move(progress_)),
          cancel(cancel_),
          finals(finals_) {}

    std::string what;   // for messages: "docs user/1"
    Start start;        // makes exactly one request, returns its number (-1: refused)
    Take take;          // each final result that succeeded
    Progress progress;  // download progress notices
    CancelFlag* cancel;
    std::size_t finals;  // final results the request ends with (one per thumbnail)
};

class DeviceDriver {
  public:
    // How long a cancelled request may take to report its end (a download
    // job tells the device first) before its caller gives up on it.
    static constexpr unsigned int kCancelGraceMsec = 300;
    // How long a stopped client waits for a worker that does not come back.
    static constexpr unsigned int kStopWaitMsec = 400;

    // Starts the client; downloads go to download_dir (none: ""). Throws
    // CommandError when the address, the proxy or the account is refused.
    DeviceDriver(const ClientSetup& setup, const std::string& download_dir, const StopSignal& stop,
                 unsigned int check_interval_msec);
    ~DeviceDriver();
    DeviceDriver(const DeviceDriver&) = delete;
    DeviceDriver& operator=(const DeviceDriver&) = delete;

    // Where the next downloads go; only between calls.
    void set_download_dir(const std::string& dir) TARNWICK_EXCLUDES(client_mutex_);

    // Runs the request to its end. Throws CommandError: refused before it
    // was sent (usage), the device's failure (the first, for several
    // results), what take threw, interrupted when stopped or cancelled.
    void run(const DeviceCall& call) TARNWICK_EXCLUDES(calls_mutex_, client_mutex_);
    // Cancels the request of flag on the device (or before it starts).
    void cancel(CancelFlag& flag) TARNWICK_EXCLUDES(calls_mutex_, client_mutex_);
    bool stopped() const { return stop_.requested(); }
    // Stops the client now (a stop waits at most kStopWaitMsec per worker);
    // the destructor does it otherwise. Requests after it are refused.
    void close() TARNWICK_EXCLUDES(client_mutex_);

  private:
    struct Pending;
    class Window;
    void watch() TARNWICK_EXCLUDES(calls_mutex_, client_mutex_);
    void deliver(tarnwick::ResultInfo& result) TARNWICK_EXCLUDES(calls_mutex_);
    void deliver_progress(const tarnwick::ResultInfo_DownloadProgress& notice)
        TARNWICK_EXCLUDES(calls_mutex_);
    // The call of req_id, waiting while a start is under way; nullptr when none.
    Pending* find(Lock& lock, int req_id) TARNWICK_REQUIRES(calls_mutex_);
    // Queues the request; its number (-1: refused).
    int start(Pending& pending) TARNWICK_EXCLUDES(calls_mutex_, client_mutex_);
    // Waits for the end (or gives up on it); whether it was stopped or cancelled.
    bool wait(Pending& pending, int id) TARNWICK_EXCLUDES(calls_mutex_);
    bool ending(const Pending& pending) const TARNWICK_REQUIRES(calls_mutex_);

    const StopSignal& stop_;
    // Serialises calls into the client, which takes no lock of its own; the
    // worker never takes it, so a delivery cannot wait for it.
    Mutex client_mutex_;
    bool closed_ TARNWICK_GUARDED_BY(client_mutex_) = false;
    // Taken by the worker to deliver; a call leaves the map under it, so that
    // nothing is delivered to a call that gave up.
    Mutex calls_mutex_;
    std::condition_variable calls_changed_;
    std::map<int, Pending*> calls_ TARNWICK_GUARDED_BY(calls_mutex_);
    int starting_ TARNWICK_GUARDED_BY(calls_mutex_) = 0;
    int quit_fd_ = -1;
    std::unique_ptr<Window> window_;
    // After the window: its workers stop before the window goes away.
    std::unique_ptr<tarnwick::MfpSoapClient> client_ TARNWICK_PT_GUARDED_BY(client_mutex_);
    std::thread watcher_;  // cancels what runs when the stop comes
};

}  // namespace mfpbox
