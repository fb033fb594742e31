#include "connection_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include "connection_pool.h"
#include "connection_stream.h"

namespace mfpemu {

namespace {

constexpr int kBacklog = 512;
// Beyond the body: the request line and headers.
constexpr std::size_t kHeaderBytes = 256 * 1024;
// Threads beyond the connection limit, so that a refusal never waits for one.
constexpr std::size_t kSpareThreads = 8;

void refuse(socket_t sock) {
    static const char kBusy[] =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\n"
        "Content-Length: 19\r\nConnection: close\r\n\r\nService Unavailable";
    ssize_t ignored = ::send(sock, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)ignored;
}

}  // namespace

ConnectionServer::ConnectionServer(ConnectionLimits limits) : limits_(limits) {
    const std::size_t threads = limits_.max_connections + kSpareThreads;
    new_task_queue = [threads] { return new ConnectionPool(threads); };
    set_payload_max_length(limits_.max_body_bytes);
}

void ConnectionServer::widen_backlog() {
    socket_t sock = svr_sock_;
    if (sock != INVALID_SOCKET) ::listen(sock, kBacklog);
}

bool ConnectionServer::admit(socket_t sock) {
    Lock lock(mutex_);
    if (stopping_ || open_.size() >= limits_.max_connections) return false;
    open_.insert(sock);
    return true;
}

void ConnectionServer::release(socket_t sock) {
    // Out of the set before the descriptor is closed, so that stop_all never
    // shuts down a number already reused by another connection.
    {
        Lock lock(mutex_);
        open_.erase(sock);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    closed_.notify_all();
}

bool ConnectionServer::stopping() const {
    Lock lock(mutex_);
    return stopping_;
}

std::size_t ConnectionServer::open_connections() const {
    Lock lock(mutex_);
    return open_.size();
}

void ConnectionServer::stop_all(std::chrono::milliseconds grace) {
    {
        Lock lock(mutex_);
        stopping_ = true;
        // Idle connections and requests half-read end now.
        for (socket_t sock : open_) ::shutdown(sock, SHUT_RD);
        lock.wait_for(closed_, grace, [this]() MFPEMU_REQUIRES(mutex_) { return open_.empty(); });
        for (socket_t sock : open_) ::shutdown(sock, SHUT_RDWR);
    }
    stop();
}

bool ConnectionServer::process_and_close_socket(socket_t sock) {
    if (!admit(sock)) {
        refuse(sock);
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return false;
    }
    ConnectionStream stream(sock, limits_.write_timeout);
    bool ok = true;
    for (std::size_t left = limits_.requests_per_connection; ok && left > 0; --left) {
        if (!stream.wait_for_request(limits_.idle_timeout)) break;
        stream.start_request(ConnectionStream::Clock::now() + limits_.request_deadline,
                             limits_.max_body_bytes + kHeaderBytes);
        bool closed = false;
        ok = process_request(stream, left == 1 || stopping(), closed, nullptr) && !closed;
    }
    release(sock);
    return ok;
}

}  // namespace mfpemu
