#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "network/tls_settings.h"
#include "tarnwick/client.h"
#include "tarnwick/exchange_observer.h"
#include "tarnwick/network.h"

namespace tarnwick {

class Callback;
class Event;
class MfpSoapClient;
class RequestInfo;
class ResultWaiters;

// What a worker takes from its client's settings when a request starts, so
// that it never reads them while the application changes them.
struct WorkSettings {
    std::string soap_namespace;
    unsigned int response_timeout_msec = 0;
    std::size_t max_response_bytes = 0;
    bool keep_alive = false;
    TlsSettings tls;  // the checks of https endpoints
    std::string download_dir;
    unsigned int low_speed_bytes = 0;  // the file transfer's low-speed rule
    unsigned int low_speed_seconds = 0;
    std::uint64_t max_download_bytes = 0;  // the file transfer's bounds, 0: none
    unsigned int download_timeout_msec = 0;
    DOWNLOAD_POLL_SCHEDULE poll_schedule = DOWNLOAD_POLL_SCHEDULE_FIXED;
    bool use_proxy = false;                // the client's proxy option
    ProxyInfo proxy;                       // the client's route, copied only when use_proxy
    ExchangeObserver* observer = nullptr;  // sees each exchange; null: none
};

// The worker's side of its client: the queue, the callback and the settings.
// The client implements it; the workers know nothing else of the client.
class WorkSource {
  public:
    virtual ~WorkSource() = default;

    // Set while requests wait in the queue.
    virtual Event& queue_event() = 0;
    virtual bool has_request() const = 0;
    // While a worker spins for the next request the queue sets a flag for it
    // instead of signalling the event (see RequestQueue).
    virtual void set_worker_spinning(bool spinning) = 0;
    // The next request, null when none is waiting.
    virtual std::unique_ptr<RequestInfo> pop_request() = 0;
    // The current callback, and whether it is the client's own default one
    // (which lives inside the client).
    virtual Callback& callback() = 0;
    virtual bool is_default_callback(const Callback& cb) const = 0;
    // Fills what a request needs of the settings; the proxy is copied only
    // while the proxy option is on.
    virtual void take_settings(WorkSettings& into) const = 0;
    // May change while a job waits, from any thread.
    virtual unsigned int download_check_interval_msec() const = 0;
    // True the first time it is asked: that the client's results go nowhere
    // is said once per client.
    virtual bool first_unreceived_result() = 0;
    // The threads waiting for a request's results (SyncClient): they take the
    // results of their requests in place of the callback.
    virtual ResultWaiters& waiters() = 0;
};

// The work source of a client (defined with the client).
WorkSource& work_source(MfpSoapClient& client);

}  // namespace tarnwick
