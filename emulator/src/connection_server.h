#pragma once

// cpp-httplib's server with the bounds a careful device keeps: a thread per
// open connection up to a limit (more are refused with 503), a deadline for
// each request's bytes once it has started, a byte budget per request, and a
// stop that closes every open connection within a short grace instead of
// waiting for their time-outs. With a TLS identity every connection speaks
// https (OpenSSL), under the same bounds: the handshake too must end within
// the request deadline.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <set>

#include "mfpemu/mutex.h"
#include "tls_identity.h"

namespace mfpemu {

struct ConnectionLimits {
    std::size_t max_connections = 256;
    std::size_t max_body_bytes = 4u << 20;
    std::chrono::milliseconds request_deadline{10000};
    // How long a connection may wait for its next request.
    std::chrono::milliseconds idle_timeout{1000};
    std::chrono::milliseconds write_timeout{5000};
    std::size_t requests_per_connection = 1000;
};

class ConnectionServer : public httplib::Server {
  public:
    // `identity` null: plain http. Throws std::runtime_error when TLS cannot be set up.
    ConnectionServer(ConnectionLimits limits, const TlsIdentity* identity);

    // After a bind: room for many connections arriving at once (cpp-httplib
    // listens with a backlog of 5).
    void widen_backlog();
    // Refuses new connections and ends the reading of every open one at once;
    // answers being written get `grace` to finish, then their connections are
    // shut down too. Stops the accept loop.
    void stop_all(std::chrono::milliseconds grace) MFPEMU_EXCLUDES(mutex_);
    std::size_t open_connections() const MFPEMU_EXCLUDES(mutex_);

  private:
    bool process_and_close_socket(socket_t sock) override;
    // Answers the connection's requests until it ends, fails or has had its share.
    bool serve(socket_t sock);
    // False when stopping or full: the connection is refused.
    bool admit(socket_t sock) MFPEMU_EXCLUDES(mutex_);
    void release(socket_t sock) MFPEMU_EXCLUDES(mutex_);
    bool stopping() const MFPEMU_EXCLUDES(mutex_);

    const ConnectionLimits limits_;
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> tls_;
    mutable Mutex mutex_;
    std::condition_variable closed_;
    std::set<socket_t> open_ MFPEMU_GUARDED_BY(mutex_);
    bool stopping_ MFPEMU_GUARDED_BY(mutex_) = false;
};

}  // namespace mfpemu
