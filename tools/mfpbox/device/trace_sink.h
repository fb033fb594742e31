#pragma once

// mfpbox's trace (--trace FILE): every exchange of every client of the run as
// one JSON line, with its secrets replaced (trace_redactor.h). The first line
// names the tool, the library, the device and the date. The file is created
// 0600 and never through a link; once it would pass max_bytes a last line
// says so and nothing more is written.

#include <cstdint>
#include <memory>
#include <string>

#include "base/mutex.h"
#include "device/options.h"
#include "device/trace_redactor.h"
#include "tarnwick/exchange_observer.h"
#include "tarnwick/thread_annotations.h"

namespace mfpbox {

class TraceSink : public tarnwick::ExchangeObserver {
  public:
    // Opens the file and writes the first line; throws CommandError when it
    // cannot (a link, not a regular file, no permission).
    TraceSink(const TraceOptions& options, const std::string& device);
    ~TraceSink() override;
    TraceSink(const TraceSink&) = delete;
    TraceSink& operator=(const TraceSink&) = delete;

    // Secrets and user names the clients were given, replaced wherever they
    // appear from now on.
    void add_secret(const std::string& value);
    void add_user(const std::string& name);

    void soap_exchange(const tarnwick::SoapExchangeRecord& record) override;
    void file_transfer(const tarnwick::FileTransferRecord& record) override;
    bool wants_bodies() const override { return bodies_; }

    // Bytes written so far.
    std::uint64_t written() const;

  private:
    void write_line(const std::string& line) TARNWICK_REQUIRES(mutex_);

    const bool bodies_;
    const std::uint64_t max_bytes_;
    mutable Mutex mutex_;
    int fd_ = -1;
    TraceRedactor redactor_ TARNWICK_GUARDED_BY(mutex_);
    std::uint64_t written_ TARNWICK_GUARDED_BY(mutex_) = 0;
    bool full_ TARNWICK_GUARDED_BY(mutex_) = false;
};

}  // namespace mfpbox
