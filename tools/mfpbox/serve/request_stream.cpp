/*
 * Feeds one socket to the HTTP library through a small read buffer, waiting in poll and not in
 * recv or send. start_request() must set the deadline and the budget before the first read, as
 * both begin at zero. read() refills the buffer when it is empty, while write() has a time limit
 * of its own. Buffered bytes outlive a request and make the next one readable without a poll.
 */
#include "serve/request_stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mfpbox::serve {

namespace {

void address_of(const sockaddr_storage& addr, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = "";
    // Only IPv4 is decoded: for another family ip becomes empty and port keeps the caller's value.
    if (addr.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        port = ntohs(in.sin_port);
    }
    ip = text;
}

}  // namespace

RequestStream::RequestStream(socket_t sock, std::chrono::milliseconds write_timeout)
    : sock_(sock), write_timeout_(write_timeout) {
    const int flags = ::fcntl(sock_, F_GETFL);
    // In blocking mode recv() and send() could wait past their limits; now they return EAGAIN and
    // ready() does the waiting.
    if (flags >= 0) ::fcntl(sock_, F_SETFL, flags | O_NONBLOCK);
}

void RequestStream::start_request(Clock::time_point deadline, std::size_t budget) {
    deadline_ = deadline;
    budget_ = budget;
}

bool RequestStream::wait_for_request(std::chrono::milliseconds timeout) const {
    return begin_ < end_ || ready(POLLIN, timeout);
}

std::chrono::milliseconds RequestStream::time_left() const {
    // Rounded up so that 0.4 ms left polls for 1 ms and not for 0, which would spin until the
    // deadline.
    return std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
}

bool RequestStream::ready(short events, std::chrono::milliseconds timeout) const {
    if (timeout.count() < 0) return false;
    pollfd p{sock_, events, 0};
    for (;;) {
        const int n =
            ::poll(&p, 1, static_cast<int>(std::min<long long>(timeout.count(), 1 << 30)));
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

bool RequestStream::is_readable() const { return begin_ < end_ || ready(POLLIN, time_left()); }

bool RequestStream::is_writable() const { return ready(POLLOUT, write_timeout_); }

ssize_t RequestStream::read(char* ptr, size_t size) {
    while (begin_ == end_) {
        const ssize_t n =
            budget_ == 0 ? -1 : ::recv(sock_, buffer_, std::min(sizeof buffer_, budget_), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ready(POLLIN, time_left())) {
            continue;
        }
        if (n <= 0) {
            broken_ = true;
            return n == 0 ? 0 : -1;
        }
        begin_ = 0;
        end_ = static_cast<std::size_t>(n);
        budget_ -= end_;
    }
    // Hands out what is buffered, perhaps less than asked: with 300 bytes buffered and a size of
    // 1000, it returns 300.
    const std::size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    return static_cast<ssize_t>(n);
}

ssize_t RequestStream::write(const char* ptr, size_t size) {
    for (;;) {
        const ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        // Each wait gets the full timeout, so a long answer may take longer in all as long as the
        // peer keeps reading.
        if (!ready(POLLOUT, write_timeout_)) return -1;
    }
}

void RequestStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        address_of(addr, ip, port);
    }
}

void RequestStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        address_of(addr, ip, port);
    }
}

}  // namespace mfpbox::serve
