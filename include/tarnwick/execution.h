#pragma once

// The worker threads that perform queued requests, and their controller.
//
// Each worker waits on its stop event and the client's queue event, takes the
// next request, performs it (one SOAP exchange, then delivery of its result
// through the client's callback) and destroys it. A worker that does not end
// within STOP_WAIT_MSEC of being told to stop is abandoned: from then on it
// makes no call on the client, delivers nothing and holds no lock anyone
// else needs; it finishes what it is doing on its own state and ends.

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

class ComError;
class Event;
class MfpSoapClient;
class RequestInfo;
class ResultInfo;
class SoapConnector;
class SoapResponse;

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
    // and abandons it when it has not ended by then.
    void stop(bool wait);
    // The number of the request being performed, 0 when idle.
    int get_current_req_id();
    // Marks the current request as cancelled when it has this number.
    bool cancel_request(int req_id);
    // True once stop() gave up waiting for this worker.
    bool is_abandoned() const { return abandoned_.load(); }

  private:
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
    void finish_current();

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
    // worker is abandoned.
    bool read_download_check_interval(unsigned int& ms);
    // Waits up to ms for the stop signal and leaves it set for Run; true when
    // it came.
    bool wait_for_stop(int ms);
    // Hands a result to the client's callback unless the worker was
    // abandoned.
    void deliver(ResultInfo& result);

    // Signals the end of the thread body to a stop() that waits for it.
    void mark_ended();

    // Held while the worker touches its client; stop() takes it to abandon.
    std::mutex gate_;
    MfpSoapClient* client_ = nullptr;     // guarded by gate_; null once abandoned
    std::atomic<bool> abandoned_{false};  // set under gate_ with client_ = null
    std::unique_ptr<Event> stop_event_;
    LockObject lock_;
    RequestInfo* current_ = nullptr;  // guarded by lock_; owned
    bool running_ = false;            // worker thread only
    // Taken from the client when a request starts.
    std::string soap_namespace_;
    unsigned int response_timeout_ = 0;
    std::string download_dir_;
    unsigned int low_speed_bytes_ = 0;  // the file transfer's low-speed rule
    unsigned int low_speed_seconds_ = 0;
    std::string server_address_;                // device address, ":port" when given
    bool use_proxy_ = false;                    // the client's proxy option
    ProxyInfo proxy_;                           // the client's route, when use_proxy_
    std::unique_ptr<SoapConnector> connector_;  // worker thread only; kept between requests
    std::thread thread_;
    std::mutex end_mutex_;
    std::condition_variable end_cv_;
    bool ended_ = false;  // guarded by end_mutex_
};

// Owns the workers of one client, in creation order. Used on the
// application's thread.
class TARNWICK_API ThreadControler {
  public:
    ThreadControler() = default;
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
    bool is_run() const { return running_; }
    std::size_t get_thread_count() const { return threads_.size(); }

  private:
    std::vector<std::shared_ptr<SoapThread>> threads_;
    bool running_ = false;
};

}  // namespace tarnwick
