#pragma once

// --metrics HOST:PORT: serves GET /metrics (the Prometheus text format) from
// a thread of its own while watch runs. Each request has 10 s to arrive, and
// the server stops with the object.

#include <memory>
#include <string>
#include <thread>

#include "device/listen_address.h"
#include "sync/watch_metrics.h"

namespace httplib {
class Server;
}

namespace mfpbox::sync {

class MetricsServer {
  public:
    // Throws CommandError (usage) when the address cannot be bound.
    MetricsServer(const ListenAddress& address, const WatchMetrics& metrics);
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // "http://127.0.0.1:PORT/metrics"
    const std::string& url() const { return url_; }

  private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::string url_;
};

}  // namespace mfpbox::sync
