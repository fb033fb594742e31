#include "serve/bounded_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include "serve/connection_threads.h"
#include "serve/request_stream.h"

namespace mfpbox::serve {

namespace {

constexpr int kBacklog = 512;
// Beyond the body: the request line and headers.
constexpr std::size_t kHeaderBytes = 64 * 1024;
constexpr std::size_t kRequestsPerConnection = 1000;
// Threads beyond the connection bound, so that a refusal never waits for one.
constexpr std::size_t kSpareThreads = 8;

// The connection the calling thread serves (each runs on a thread of its
// own), and whether it ends after the request under way.
struct Current {
    socket_t sock = INVALID_SOCKET;
    bool end_after = false;
};
thread_local Current t_current;

void refuse(socket_t sock) {
    static const char kBusy[] =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\n"
        "Content-Length: 20\r\nConnection: close\r\n\r\nService Unavailable\n";
    const ssize_t ignored = ::send(sock, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)ignored;
}

}  // namespace

BoundedServer::BoundedServer() {
    new_task_queue = [] { return new ConnectionThreads(kMaxConnections + kSpareThreads); };
    set_payload_max_length(kMaxBodyBytes);
    // What the answers' Keep-Alive header says; serve() keeps to it.
    set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(kIdleTimeout).count());
    set_keep_alive_max_count(kRequestsPerConnection);
}

void BoundedServer::widen_backlog() {
    const socket_t sock = svr_sock_;
    if (sock != INVALID_SOCKET) ::listen(sock, kBacklog);
}

void BoundedServer::let_in_current_request() {
    if (t_current.sock != INVALID_SOCKET) open_.working(t_current.sock);
}

void BoundedServer::end_after_current_request() { t_current.end_after = true; }

void BoundedServer::close_all() {
    open_.close_all();
    stop();
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
    bool ok = false;
    if (open_.admit(sock)) {
        t_current = Current{sock, false};
        ok = serve(sock);
        t_current = Current{};
        open_.release(sock);
    } else {
        refuse(sock);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

bool BoundedServer::serve(socket_t sock) {
    RequestStream stream(sock, kWriteTimeout);
    bool ok = true;
    for (std::size_t left = kRequestsPerConnection; ok && left > 0; --left) {
        open_.waiting(sock);
        if (!stream.wait_for_request(kIdleTimeout)) break;
        stream.start_request(RequestStream::Clock::now() + kRequestDeadline,
                             kMaxBodyBytes + kHeaderBytes);
        bool closed = false;
        ok = process_request(stream, left == 1, closed, nullptr) && !closed && !stream.broken() &&
             !t_current.end_after;
    }
    return ok;
}

}  // namespace mfpbox::serve
