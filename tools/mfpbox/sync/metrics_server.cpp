/*
 * Binds in the constructor, so a bad address fails in the caller, then answers requests on a
 * thread that the destructor stops and joins.
 */
#include "sync/metrics_server.h"

#include <httplib.h>

#include "base/exit_code.h"

namespace mfpbox::sync {

MetricsServer::MetricsServer(const ListenAddress& address, const WatchMetrics& metrics)
    : server_(std::make_unique<httplib::Server>()) {
    server_->set_read_timeout(10, 0);
    server_->set_write_timeout(10, 0);
    server_->set_keep_alive_max_count(1);
    // The handler holds a reference, so the metrics object must outlive this server; text() is
    // called while the rest of the program runs.
    server_->Get("/metrics", [&metrics](const httplib::Request&, httplib::Response& res) {
        res.set_content(metrics.text(), "text/plain; version=0.0.4; charset=utf-8");
    });
    int port = address.port;
    if (port == 0) {
        port = server_->bind_to_any_port(address.host.c_str());
    } else if (!server_->bind_to_port(address.host.c_str(), port)) {
        port = -1;
    }
    if (port <= 0) {
        throw CommandError(EXIT_USAGE, "--metrics: cannot listen on " + address.url_host() + ":" +
                                           std::to_string(address.port) +
                                           "; give a free port (or 0)");
    }
    // Uses the port actually bound, so a request for port 0 still yields an address that can be
    // opened.
    url_ = "http://" + address.url_host() + ":" + std::to_string(port) + "/metrics";
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

MetricsServer::~MetricsServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace mfpbox::sync
