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

#include <cstddef>
#include <memory>

#include "tarnwick/export.h"

namespace tarnwick {

class MfpSoapClient;
class SoapWorker;

// One worker thread. Created bound to nothing; set_mfp_soap_client binds it
// before resume() starts the thread. The thread shares the worker's state, so
// an abandoned worker keeps it alive until it ends, also when this object is
// gone. stop(), get_current_req_id() and cancel_request() are called from the
// application's thread.
class TARNWICK_API SoapThread {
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
    // As stop(wait), waiting up to wait_msec instead.
    void stop(bool wait, int wait_msec);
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
    // The worker's thread and state (internal), shared with its thread.
    std::shared_ptr<SoapWorker> state_;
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
    // As stop(), each worker waited for up to wait_msec.
    void stop(int wait_msec);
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
