#pragma once

#include <cstdint>
#include <string>

#include "tarnwick/export.h"

namespace tarnwick {

// When an exchange began (wall clock, milliseconds since 1970) and how long it
// took (monotonic clock).
struct ExchangeTiming {
    std::int64_t started_unix_ms = 0;
    std::int64_t elapsed_us = 0;
};

// One SOAP exchange as it went over the wire. http_status is 0 and error
// names the failure when no answer came (a connection refused, a time-out).
// The texts are the client's own: no secret is masked in them.
struct SoapExchangeRecord {
    int service_id = 0;
    int request_id = 0;
    std::string endpoint;     // the URL posted to
    std::string soap_action;  // the SOAPAction header's value
    std::string request;      // the envelope as sent
    std::string request_content_type;
    long http_status = 0;
    std::string content_type;    // of the answer, "" when absent
    std::string content_length;  // of the answer as announced, "" when absent
    std::string answer;          // as received (cut off where a limit stopped it)
    std::string error;           // "" when the exchange got an answer
    ExchangeTiming timing;
};

// One file transfer of a download: the path on the device's web server, the
// final status and headers, and what arrived. sha256 (lower-case hex) and
// body are of the file put in place; both are empty when none was.
struct FileTransferRecord {
    int service_id = 0;
    int request_id = 0;
    std::string path;  // the path and query asked for
    long http_status = 0;
    std::string content_type;
    std::string content_length;
    std::uint64_t size = 0;  // bytes of the body received
    std::string sha256;
    bool has_body = false;  // body holds the bytes (only when wants_bodies())
    std::string body;
    bool stored = false;  // the file stands under its local name
    std::string error;    // "" when the transfer succeeded
    ExchangeTiming timing;
};

// Sees every exchange a client makes with its device, for a trace of them.
// Set with MfpSoapClient::set_exchange_observer; the client does not own it.
//
// Its functions are called on the client's worker threads, after each
// exchange has ended and before its result is delivered, one at a time per
// worker (with more than one worker, concurrently from several threads: the
// observer locks what it shares). They hold up the worker while they run: no
// waiting on the client's results, no calls into the client (that would
// deadlock on SyncClient), nothing long; what they throw is caught and
// dropped. The records are valid only during the call.
//
// The observer must outlive every request made while it was set: replace or
// destroy it only after stop_service() has returned (or the client is gone).
class TARNWICK_API ExchangeObserver {
  public:
    virtual ~ExchangeObserver();

    virtual void soap_exchange(const SoapExchangeRecord& record) = 0;
    virtual void file_transfer(const FileTransferRecord& record) = 0;
    // Whether file_transfer gets the body's bytes; asked once per transfer.
    virtual bool wants_bodies() const { return false; }
};

}  // namespace tarnwick
