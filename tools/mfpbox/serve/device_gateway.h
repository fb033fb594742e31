#pragma once

// One client of the device shared by the server's threads. Any thread may
// run a request: it is queued on the client (one call at a time into the
// library), its results are handed to the caller's handler on the library's
// worker thread, and the caller blocks until the final one. stop() cancels
// every request under way on the device and refuses new ones.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/mutex.h"

#include "device/client_setup.h"
#include "serve/api_error.h"
#include "tarnwick/client.h"

namespace mfpbox::serve {

// Lets a caller cancel its own request (a download the page gave up on).
class CancelFlag {
  public:
    bool cancelled() const { return cancelled_.load(); }

  private:
    friend class DeviceGateway;
    std::atomic<bool> cancelled_{false};
    int req_id_ = -1;  // under the gateway's calls_mutex_
};

class DeviceGateway {
  public:
    // Starts a client whose files go to download_dir. Throws CommandError
    // when the address or the proxy is refused.
    DeviceGateway(const ClientSetup& setup, const std::string& download_dir);
    ~DeviceGateway();
    DeviceGateway(const DeviceGateway&) = delete;
    DeviceGateway& operator=(const DeviceGateway&) = delete;

    using Start = std::function<int(tarnwick::MfpSoapClient&)>;
    // Runs on the worker thread for each final result that succeeded; the
    // result lives only during the call.
    using Handle = std::function<void(tarnwick::ResultInfo&)>;
    // Runs on the worker thread for each progress notice.
    using Progress = std::function<void(const tarnwick::ResultInfo_DownloadProgress&)>;

    // Runs one request until `finals` final results arrived. The first
    // result that did not succeed is thrown as an ApiFailure once the request
    // is over, as is an exception of the handler.
    void run(const std::string& what, const Start& start, const Handle& handle,
             std::size_t finals = 1, const Progress& progress = nullptr,
             CancelFlag* cancel = nullptr);

    // Cancels the request of flag on the device (or before it starts).
    void cancel(CancelFlag& flag);
    // Cancels every request under way and refuses new ones.
    void stop();

  private:
    struct Call;
    class Window;
    void deliver(tarnwick::ResultInfo& result) TARNWICK_EXCLUDES(calls_mutex_);
    void deliver_progress(const tarnwick::ResultInfo_DownloadProgress& notice)
        TARNWICK_EXCLUDES(calls_mutex_);
    // The call of req_id, waiting while a start is under way; nullptr when none.
    Call* find_call(Lock& lock, int req_id) TARNWICK_REQUIRES(calls_mutex_);
    // Queues the request; its number, recorded for deliver() (-1: refused).
    int start_call(Call& call, const Start& start, CancelFlag* cancel)
        TARNWICK_EXCLUDES(calls_mutex_);
    // Waits for the call's end; whether it was cancelled.
    bool wait_call(Call& call, int id, CancelFlag* cancel) TARNWICK_EXCLUDES(calls_mutex_);
    bool cancelled(const CancelFlag* cancel) const TARNWICK_REQUIRES(calls_mutex_);

    // Serialises calls into the client, which takes no lock of its own; the
    // worker never takes it, so a delivery cannot wait for it.
    Mutex client_mutex_;
    // Taken by the worker to deliver.
    Mutex calls_mutex_;
    std::condition_variable calls_changed_;
    std::map<int, Call*> calls_ TARNWICK_GUARDED_BY(calls_mutex_);
    int starting_ TARNWICK_GUARDED_BY(calls_mutex_) = 0;
    bool stopping_ TARNWICK_GUARDED_BY(calls_mutex_) = false;

    std::unique_ptr<Window> window_;
    // Last, so that its workers stop before the window goes away.
    std::unique_ptr<tarnwick::MfpSoapClient> client_ TARNWICK_PT_GUARDED_BY(client_mutex_);
};

}  // namespace mfpbox::serve
