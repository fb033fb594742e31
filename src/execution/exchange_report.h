#pragma once

#include <chrono>
#include <string>

#include "tarnwick/exchange_observer.h"

namespace tarnwick {

class RequestInfo;

// The timing of one exchange, from its construction to timing().
class ExchangeStopwatch {
  public:
    ExchangeStopwatch();
    ExchangeTiming timing() const;

  private:
    std::int64_t started_unix_ms_;
    std::chrono::steady_clock::time_point started_;
};

// Hands the records to an observer, so that the exchange code only fills them.
// What the observer throws is dropped: a trace never changes a request's end.
namespace exchange_report {

void soap(ExchangeObserver& observer, const SoapExchangeRecord& record);

// Completes the record with the request's ids and the stored file's size,
// SHA-256 and (when the observer wants it) bytes, read back from local_path.
void file(ExchangeObserver& observer, FileTransferRecord record, const RequestInfo& request,
          const std::string& local_path, const ExchangeStopwatch& watch);

// The SHA-256 of a file in lower-case hex, and its size; false when it cannot
// be read. body receives its bytes unless null.
bool digest_file(const std::string& path, std::string& sha256, std::uint64_t& size,
                 std::string* body);

}  // namespace exchange_report
}  // namespace tarnwick
