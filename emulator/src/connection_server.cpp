#include "connection_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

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

std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> tls_context(const TlsIdentity* identity) {
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(nullptr, &SSL_CTX_free);
    if (identity == nullptr) return ctx;
    ctx.reset(SSL_CTX_new(TLS_server_method()));
    if (!ctx || SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1 ||
        SSL_CTX_use_certificate(ctx.get(), identity->certificate()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx.get(), identity->key()) != 1) {
        throw std::runtime_error("mfpemu: cannot set up TLS");
    }
    // A write that would block is retried with the same bytes, from the same place.
    SSL_CTX_set_mode(ctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE);
    return ctx;
}

}  // namespace

ConnectionServer::ConnectionServer(ConnectionLimits limits, const TlsIdentity* identity)
    : limits_(limits), tls_(tls_context(identity)) {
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
        if (!tls_) refuse(sock);  // (an https client would not read it)
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return false;
    }
    bool ok = serve(sock);
    release(sock);
    return ok;
}

bool ConnectionServer::serve(socket_t sock) {
    ConnectionStream stream(sock, limits_.write_timeout);
    using Clock = ConnectionStream::Clock;
    if (tls_ && !stream.start_tls(tls_.get(), Clock::now() + limits_.request_deadline)) {
        return false;
    }
    bool ok = true;
    for (std::size_t left = limits_.requests_per_connection; ok && left > 0; --left) {
        if (!stream.wait_for_request(limits_.idle_timeout)) break;
        stream.start_request(Clock::now() + limits_.request_deadline,
                             limits_.max_body_bytes + kHeaderBytes);
        bool closed = false;
        ok = process_request(stream, left == 1 || stopping(), closed, nullptr) && !closed &&
             !stream.broken();
    }
    return ok;
}

}  // namespace mfpemu
