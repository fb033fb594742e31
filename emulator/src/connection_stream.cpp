/*
 * Carries one connection's bytes over a non-blocking socket, plain or through OpenSSL. receive and
 * transmit make one attempt and say which event they lack; read and write loop around them,
 * polling with ready until the attempt succeeds or time runs out. Input goes through a small
 * buffer whose fills are charged to the current request's budget, which starts at 0, so
 * start_request must come before the first read. Reads are held to one deadline for the whole
 * request, while each wait in a write gets the full write timeout.
 */
#include "connection_stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mfpemu {

namespace {

void address_of(const sockaddr_storage& addr, std::string& ip, int& port) {
    // Other address families leave the text empty and port untouched.
    char text[INET6_ADDRSTRLEN] = "";
    if (addr.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        port = ntohs(in.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr);
        inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        port = ntohs(in6.sin6_port);
    }
    ip = text;
}

}  // namespace

ConnectionStream::ConnectionStream(socket_t sock, std::chrono::milliseconds write_timeout)
    : sock_(sock), write_timeout_(write_timeout) {
    int flags = ::fcntl(sock_, F_GETFL);
    if (flags >= 0) ::fcntl(sock_, F_SETFL, flags | O_NONBLOCK);
}

ConnectionStream::~ConnectionStream() {
    if (tls_ == nullptr) return;
    SSL_shutdown(tls_);  // one try: the close_notify, if the socket takes it
    SSL_free(tls_);
}

bool ConnectionStream::start_tls(SSL_CTX* ctx, Clock::time_point deadline) {
    tls_ = SSL_new(ctx);
    if (tls_ == nullptr || SSL_set_fd(tls_, sock_) != 1) return false;
    deadline_ = deadline;
    for (;;) {
        short wait_for = 0;
        ssize_t r = tls_result(SSL_accept(tls_), wait_for);
        if (r > 0) return true;
        // The handshake may need to read or to write at any step, so the poll waits for the event
        // OpenSSL named.
        if (r != kWouldBlock || !ready(wait_for, time_left())) return false;
    }
}

ssize_t ConnectionStream::tls_result(int result, short& wait_for) {
    if (result > 0) return result;
    switch (SSL_get_error(tls_, result)) {
        case SSL_ERROR_WANT_READ:
            wait_for = POLLIN;
            return kWouldBlock;
        case SSL_ERROR_WANT_WRITE:
            wait_for = POLLOUT;
            return kWouldBlock;
        case SSL_ERROR_ZERO_RETURN:
            return 0;
        default:
            return -1;
    }
}

ssize_t ConnectionStream::receive(char* out, std::size_t n, short& wait_for) {
    if (tls_ != nullptr) return tls_result(SSL_read(tls_, out, static_cast<int>(n)), wait_for);
    for (;;) {
        ssize_t r = ::recv(sock_, out, n, 0);
        if (r >= 0) return r;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        wait_for = POLLIN;
        return kWouldBlock;
    }
}

ssize_t ConnectionStream::transmit(const char* data, std::size_t n, short& wait_for) {
    if (tls_ != nullptr) return tls_result(SSL_write(tls_, data, static_cast<int>(n)), wait_for);
    for (;;) {
        ssize_t r = ::send(sock_, data, n, MSG_NOSIGNAL);
        if (r >= 0) return r;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        wait_for = POLLOUT;
        return kWouldBlock;
    }
}

void ConnectionStream::start_request(Clock::time_point deadline, std::size_t budget) {
    deadline_ = deadline;
    budget_ = budget;
}

bool ConnectionStream::wait_for_request(std::chrono::milliseconds timeout) {
    // Bytes already buffered here or decrypted inside OpenSSL do not show up in a poll, so they
    // are checked first; otherwise a request read ahead could sit unanswered until the time-out.
    return begin_ < end_ || (tls_ != nullptr && SSL_pending(tls_) > 0) || ready(POLLIN, timeout);
}

std::chrono::milliseconds ConnectionStream::time_left() const {
    // Rounding up keeps a remainder of 0.4 ms as 1 ms, so the poll really waits instead of
    // spinning on zero.
    return std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
}

bool ConnectionStream::ready(short events, std::chrono::milliseconds timeout) const {
    if (timeout.count() < 0) return false;
    pollfd p{sock_, events, 0};
    for (;;) {
        // The cap keeps a very long timeout within poll's int argument.
        int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(timeout.count(), 1 << 30)));
        if (n < 0 && errno == EINTR) continue;
        // A hang-up or an error counts as ready: the read or write that follows
        // reports it.
        return n > 0;
    }
}

bool ConnectionStream::is_readable() const {
    return begin_ < end_ || (tls_ != nullptr && SSL_pending(tls_) > 0) ||
           ready(POLLIN, time_left());
}

bool ConnectionStream::is_writable() const { return ready(POLLOUT, write_timeout_); }

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    // The socket is read once the buffer is empty. With a budget of 5000, a first fill of 4096
    // bytes leaves at most 904 for the next; at 0 the read fails without touching the socket.
    while (begin_ == end_) {
        short wait_for = 0;
        ssize_t n =
            budget_ == 0 ? -1 : receive(buffer_, std::min(sizeof buffer_, budget_), wait_for);
        if (n == kWouldBlock && ready(wait_for, time_left())) continue;
        if (n <= 0 || n == kWouldBlock) {
            // An orderly end counts as broken too, though it returns 0 rather than -1.
            broken_ = true;
            return n == 0 ? 0 : -1;
        }
        begin_ = 0;
        end_ = static_cast<std::size_t>(n);
        budget_ -= end_;
    }
    std::size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    return static_cast<ssize_t>(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    for (;;) {
        short wait_for = 0;
        // Each retry passes the same pointer and size, as OpenSSL requires after a write that
        // would block. The result may be fewer bytes than size.
        ssize_t n = transmit(ptr, size, wait_for);
        if (n != kWouldBlock) return n;
        if (!ready(wait_for, write_timeout_)) return -1;
    }
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    // On failure ip and port keep the caller's values.
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        address_of(addr, ip, port);
    }
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        address_of(addr, ip, port);
    }
}

}  // namespace mfpemu
