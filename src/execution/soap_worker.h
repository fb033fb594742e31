#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include "execution/client_gate.h"
#include "execution/poll_schedule.h"
#include "execution/soap_exchange.h"
#include "execution/work_source.h"
#include "execution/worker_wake.h"
#include "platform/event.h"
#include "platform/mutex.h"
#include "platform/thread_annotations.h"
#include "tarnwick/lock_object.h"

namespace tarnwick {

class Callback;
class ComError;
class RequestInfo;
class ResultInfo;
class ResultWindow;

// One worker: its thread, its loop and everything it keeps between requests.
// Shared between its SoapThread and its own thread, so that a worker given
// up keeps its state alive until its thread ends. stop(), get_current_req_id()
// and cancel_request() are called from the application's thread, the rest on
// the worker's own thread.
class SoapWorker {
  public:
    // Throws std::system_error when no event can be made.
    SoapWorker();
    ~SoapWorker();
    SoapWorker(const SoapWorker&) = delete;
    SoapWorker& operator=(const SoapWorker&) = delete;

    // --- the application's side (see SoapThread)
    void bind(WorkSource& client);
    // Starts the worker's thread, which holds the worker until it ends.
    static bool resume(const std::shared_ptr<SoapWorker>& worker);
    void stop(bool wait, int wait_msec);
    int get_current_req_id();
    bool cancel_request(int req_id);
    void wake() { wake_.poke(); }
    bool is_abandoned() const { return gate_.is_given_up(); }
    static bool on_worker_thread();

    // --- for the procedures, on the worker's thread
    bool is_given_up() const { return gate_.is_given_up(); }
    WorkerWake& waker() { return wake_; }
    // What the client's settings were when the current request started.
    const WorkSettings& settings() const { return settings_; }
    // What the download jobs learnt of the pace of the device at this
    // endpoint (another device's pace is forgotten).
    DevicePace& device_pace(const std::string& endpoint);

    // The exchange (see SoapExchange::soap_function).
    std::unique_ptr<ResultInfo> soap_function(RequestInfo& request);
    // The client's download check interval, read inside the gate, so that a
    // change made while a job waits counts from the next pass; false once the
    // worker is given up.
    bool read_download_check_interval(unsigned int& ms);
    // Hands a result to the client's callback unless the worker was given
    // up; contains whatever the callback throws.
    void deliver(ResultInfo& result);
    // The same for a result the caller made and lets go of: a thread that
    // waits for it takes it whole.
    void deliver(std::unique_ptr<ResultInfo> result);

  private:
    // Thread hooks, run on the worker in this order.
    int InitInstance();
    int Run();
    int ExitInstance();

    // Waits for work or the stop signal and takes the next request; null
    // when the worker is to end. Holds the client gate while it waits, which
    // is short once the stop event is set.
    std::unique_ptr<RequestInfo> take_request();
    // Makes the request the one cancel_request() and get_current_req_id()
    // see (null: none).
    void publish_current(RequestInfo* request);
    // Performs the request by the procedure its service calls for.
    void perform(RequestInfo& request);
    // The request's final result when an exception left its procedure before
    // one was delivered.
    void end_with_exception(RequestInfo& request, const ComError& error);
    // Spins briefly for the next request before the worker blocks, right
    // after a request ended (the caller's next one is often on its way).
    // What the worker keeps for the next exchange while it waits for work,
    // at most, once it has been idle kIdleReleaseMsec: one 64 MiB answer
    // does not pin its buffer for ever.
    static constexpr std::size_t kKeptWhileIdle = 4u * 1024 * 1024;
    static constexpr int kIdleReleaseMsec = 1000;
    void release_idle_memory();
    // True when a request (or the stop) came during the spin.
    bool spin_for_work(WorkSource& client);
    // The request's procedure returned: a thread waiting for it stops waiting.
    void end_wait(int req_id);

    // One SOAP exchange and the delivery of its result; true on success.
    bool simple_soap(RequestInfo& request);
    // The document download job (service ids 16 and 17, see DownloadJob) and
    // the thumbnail loop (18, see ThumbnailLoop); true when the file was
    // fetched, or every thumbnail answered.
    bool download_document(RequestInfo& request);
    bool get_thumbnail(RequestInfo& request);
    // Says once per client, at WARN, that results go nowhere.
    void warn_unreceived(WorkSource& client, const Callback& callback, const ResultInfo& result);

    // Signals the end of the thread body to a stop() that waits for it.
    void mark_ended();
    // Frees a delivery in progress that can no longer be handled: a message
    // waiting in a queued window is withdrawn.
    void withdraw_delivery();

    // The worker's only way to its client; closed when it is given up.
    ClientGate gate_;
    Event stop_event_;
    // Ends the timed waits of a job: stop, cancel, changed settings.
    WorkerWake wake_;
    // The window of the delivery in progress, null outside one.
    std::atomic<ResultWindow*> delivering_window_{nullptr};
    LockObject lock_;
    // The request being performed, for the application's thread; owned by
    // Run(), which clears this before the request goes.
    RequestInfo* current_ GUARDED_BY(lock_) = nullptr;
    bool running_ = false;          // worker thread only
    bool final_delivered_ = false;  // worker thread only: for the current request
    bool just_finished_ = false;    // worker thread only: a request ended last
    // Taken from the client when a request starts (worker thread only).
    WorkSettings settings_;
    DevicePace pace_;                          // worker thread only
    SoapExchange exchange_{gate_, settings_};  // worker thread only
    std::thread thread_;
    Mutex end_mutex_;
    std::condition_variable end_cv_;
    bool ended_ GUARDED_BY(end_mutex_) = false;
};

}  // namespace tarnwick
