#pragma once

// The worker threads that perform queued requests, and their controller.
//
// Each worker waits on its stop event and the client's queue event, takes the
// next request, performs it (one SOAP exchange, then delivery of its result
// through the client's callback) and destroys it. Every accepted request ends
// with exactly one final result, also when something throws inside the
// exchange or the job (a client error result, 0x8007000E for out of memory,
// 0x80004005 otherwise); whatever a callback throws is caught and logged at
// ERR with the request number.
//
// A worker that does not end within STOP_WAIT_MSEC of being told to stop is
// given up. A delivery in progress at that moment completes before stop()
// returns; no later one starts. From then on the worker makes no call on the
// client, sends nothing to the device, writes no file and delivers nothing:
// it checks before every step of a job, between thumbnails and between
// transfer blocks (a transfer under way is aborted), and ends quietly; its
// dropped results are logged at WARN while the process is not exiting.
// stop_service() called from inside a delivery of the same worker gives that
// worker up at once: the delivery that called it is the only handler of the
// client that may still be running when another thread's stop_service()
// returns.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tarnwick/export.h"
#include "tarnwick/lock_object.h"
#include "tarnwick/network.h"

namespace tarnwick {

class ClientGate;
class ComError;
class DownloadJob;
class Event;
class MfpSoapClient;
class RequestInfo;
class ResultInfo;
class ResultWindow;
class SoapConnector;
class SoapResponse;
class WorkSource;
class WorkerWake;

// One worker thread. Created bound to nothing; set_mfp_soap_client binds it
// before resume() starts the thread. Shared between its controller and its
// own thread, so an abandoned worker keeps its state alive until it ends.
// stop(), get_current_req_id() and cancel_request() are called from the
// application's thread.
class TARNWICK_API SoapThread : public std::enable_shared_from_this<SoapThread> {
  public:
    static constexpr int STOP_WAIT_MSEC = 5000;

    // Throws std::system_error when no event can be made.
    SoapThread();
    ~SoapThread();
    SoapThread(const SoapThread&) = delete;
    SoapThread& operator=(const SoapThread&) = delete;

    // Clears the current request and binds the worker to the client.
    void set_mfp_soap_client(MfpSoapClient& client);
    // Starts the thread; false when it cannot be created. Call once.
    bool resume();
    // Signals the worker to end; with wait, waits up to STOP_WAIT_MSEC for it
    // and gives it up when it has not ended by then (after the delivery in
    // progress, if any, has returned). From inside a delivery of this worker,
    // gives it up at once.
    void stop(bool wait);
    // The number of the request being performed, 0 when idle.
    int get_current_req_id();
    // Marks the current request as cancelled when it has this number and
    // wakes the worker when it waits for its next poll.
    bool cancel_request(int req_id);
    // Ends the worker's current wait early, so that it reads its settings
    // again (a changed download check interval).
    void wake();
    // True once stop() gave up waiting for this worker.
    bool is_abandoned() const;
    // True on a worker thread of any client (a stop from inside a delivery).
    static bool on_worker_thread();

  private:
    friend class DownloadJob;

    // Thread hooks, run on the worker in this order.
    int InitInstance();
    int Run();
    int ExitInstance();

    // Waits for work or the stop signal and takes the next request; false
    // when the worker is to end. Holds the client gate while it waits, which
    // is short once the stop event is set.
    bool take_request();
    // Performs the current request by the procedure its service calls for.
    void perform(RequestInfo& request);
    // The request's final result when an exception left its procedure before
    // one was delivered.
    void end_with_exception(RequestInfo& request, const ComError& error);
    void finish_current();
    // Spins briefly for the next request before the worker blocks, right
    // after a request ended (the caller's next one is often on its way).
    void spin_for_work(WorkSource& client);

    // One SOAP exchange and the delivery of its result; true on success.
    bool simple_soap(RequestInfo& request);
    // The exchange; a new result for the caller, or null when no result can
    // be made (the request then ends without one).
    ResultInfo* soap_function(RequestInfo& request);
    ResultInfo* create_SoapFaultResult(RequestInfo& request, const SoapResponse& response);
    ResultInfo* create_ExceptionResult(RequestInfo& request, const ComError& error);
    // Logs a response in pieces, elements named *Password masked.
    void put_soap_log(const char* text);
    // The document download job (service ids 16 and 17) and the thumbnail
    // loop (18); true when the file was fetched, or every thumbnail answered.
    bool download_document(RequestInfo& request);
    bool get_thumbnail(RequestInfo& request);
    // The client's download check interval, read inside the gate, so that a
    // change made while a job waits counts from the next pass; false once the
    // worker is given up.
    bool read_download_check_interval(unsigned int& ms);
    // Hands a result to the client's callback unless the worker was given
    // up; contains whatever the callback throws.
    void deliver(ResultInfo& result);
    // Says once per client, at WARN, that results go nowhere.
    void warn_unreceived(WorkSource& client, const Callback& callback, const ResultInfo& result);

    // Signals the end of the thread body to a stop() that waits for it.
    void mark_ended();
    // Frees a delivery in progress that can no longer be handled: a message
    // waiting in a queued window is withdrawn.
    void withdraw_delivery();

    // The worker's only way to its client; closed when it is given up.
    std::unique_ptr<ClientGate> gate_;
    std::unique_ptr<Event> stop_event_;
    // Ends the timed waits of a job: stop, cancel, changed settings.
    std::unique_ptr<WorkerWake> wake_;
    // The window of the delivery in progress, null outside one.
    std::atomic<ResultWindow*> delivering_window_{nullptr};
    LockObject lock_;
    RequestInfo* current_ = nullptr;  // guarded by lock_; owned
    bool running_ = false;            // worker thread only
    bool final_delivered_ = false;    // worker thread only: for the current request
    bool just_finished_ = false;      // worker thread only: a request ended last
    // Taken from the client when a request starts.
    std::string soap_namespace_;
    unsigned int response_timeout_ = 0;
    std::size_t max_response_bytes_ = 0;
    bool keep_alive_ = false;
    std::string download_dir_;
    unsigned int low_speed_bytes_ = 0;  // the file transfer's low-speed rule
    unsigned int low_speed_seconds_ = 0;
    std::string server_address_;                // device address of the request's endpoint
    bool use_proxy_ = false;                    // the client's proxy option
    ProxyInfo proxy_;                           // the client's route, when use_proxy_
    std::unique_ptr<SoapConnector> connector_;  // worker thread only; kept between requests
    std::thread thread_;
    std::mutex end_mutex_;
    std::condition_variable end_cv_;
    bool ended_ = false;  // guarded by end_mutex_
};

// Owns the workers of one client, in creation order. Used on the
// application's thread; stop() and cancel_request() may also be called from
// inside a delivery, and wake_workers() from any thread.
class TARNWICK_API ThreadControler {
  public:
    ThreadControler();
    // Stops the workers when still running.
    ~ThreadControler();
    ThreadControler(const ThreadControler&) = delete;
    ThreadControler& operator=(const ThreadControler&) = delete;

    // Starts count workers for the client; false at the first that cannot be
    // created (those already started keep running).
    bool start(MfpSoapClient& client, unsigned int count);
    // Stops the workers one after the other and discards them.
    void stop();
    // Asks the workers in turn; true when one held the request.
    bool cancel_request(int req_id);
    // Ends the timed waits of every worker, so that they read their settings
    // again.
    void wake_workers();
    bool is_run() const;
    std::size_t get_thread_count() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarnwick
