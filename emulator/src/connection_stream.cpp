#include "connection_stream.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mfpemu {

namespace {

void address_of(const sockaddr_storage& addr, std::string& ip, int& port) {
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

void ConnectionStream::start_request(Clock::time_point deadline, std::size_t budget) {
    deadline_ = deadline;
    budget_ = budget;
}

bool ConnectionStream::wait_for_request(std::chrono::milliseconds timeout) {
    return begin_ < end_ || ready(POLLIN, timeout);
}

std::chrono::milliseconds ConnectionStream::time_left() const {
    return std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
}

bool ConnectionStream::ready(short events, std::chrono::milliseconds timeout) const {
    if (timeout.count() < 0) return false;
    pollfd p{sock_, events, 0};
    for (;;) {
        int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(timeout.count(), 1 << 30)));
        if (n < 0 && errno == EINTR) continue;
        // A hang-up or an error counts as ready: the read or write that follows
        // reports it.
        return n > 0;
    }
}

bool ConnectionStream::is_readable() const { return begin_ < end_ || ready(POLLIN, time_left()); }

bool ConnectionStream::is_writable() const { return ready(POLLOUT, write_timeout_); }

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    if (begin_ == end_) {
        if (budget_ == 0 || !ready(POLLIN, time_left())) return -1;
        ssize_t n;
        do {
            n = ::recv(sock_, buffer_, std::min(sizeof buffer_, budget_), MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) return n;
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
    if (!is_writable()) return -1;
    ssize_t n;
    do {
        n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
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
