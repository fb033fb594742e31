#pragma once

// cpp-httplib's server with bounds that no client can talk it out of: a
// thread per open connection, at most kMaxConnections of them (see
// OpenConnections for who gives way), a deadline for each request's bytes
// once it has started, a byte budget per request, a time limit on each write,
// and a stop that closes every connection at once instead of waiting for
// their time-outs.

#include <httplib.h>

#include <chrono>
#include <cstddef>

#include "serve/open_connections.h"

namespace mfpbox::serve {

class BoundedServer : public httplib::Server {
  public:
    static constexpr std::size_t kMaxConnections = 128;
    // Headers and body of one request must arrive within this.
    static constexpr std::chrono::milliseconds kRequestDeadline{10000};
    // How long an open connection may wait for its next request.
    static constexpr std::chrono::milliseconds kIdleTimeout{2000};
    // A write that cannot go on for this long fails.
    static constexpr std::chrono::milliseconds kWriteTimeout{5000};
    // The page posts small JSON objects only.
    static constexpr std::size_t kMaxBodyBytes = 1u << 20;

    BoundedServer();

    // After a bind: room for many connections arriving at once (cpp-httplib
    // listens with a backlog of 5).
    void widen_backlog();
    // The request that the calling thread serves was let in by the access
    // guard: its connection is not closed to make room for others.
    void let_in_current_request();
    // The request that the calling thread serves was refused before its body
    // was read: its connection ends after the answer (the body would be read
    // as the next request).
    void end_after_current_request();
    // Refuses new connections, ends every open one and the accept loop.
    void close_all();

    std::size_t open_connections() const { return open_.count(); }

  private:
    bool process_and_close_socket(socket_t sock) override;
    // Answers the connection's requests until it ends, fails or has had its share.
    bool serve(socket_t sock);

    OpenConnections open_{kMaxConnections};
};

}  // namespace mfpbox::serve
