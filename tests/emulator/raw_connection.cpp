/*
 * Drives one IPv4 TCP socket by hand, with a poll in front of each recv so that a silent server
 * cannot block a read for ever. The constructor either connects or leaves fd_ at -1, and the other
 * methods take a negative fd_ as failure. Both read methods turn their timeout into a deadline and
 * call receive() with the time left until their condition holds. Received bytes pile up in
 * received_, which is not cleared between reads, so a later read also returns what earlier ones
 * got.
 */
#include "raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace mfpemu_test {

RawConnection::RawConnection(const std::string& address) {
    const std::size_t colon = address.rfind(':');
    if (colon == std::string::npos) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(std::stoi(address.substr(colon + 1))));
    if (inet_pton(AF_INET, address.substr(0, colon).c_str(), &addr.sin_addr) != 1) return;
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::send(const std::string& bytes) {
    std::size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        // With MSG_NOSIGNAL a connection closed by the server gives an error here; without it
        // SIGPIPE would end the whole test program.
        ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
}

bool RawConnection::receive(std::chrono::milliseconds timeout, bool& closed) {
    for (;;) {
        // A spent deadline arrives here as zero or less. It must not reach poll, which takes a
        // negative timeout as waiting without limit.
        if (fd_ < 0 || timeout.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[65536];
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        closed = n <= 0;  // closed (or reset)
        if (n > 0) received_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
}

std::optional<std::string> RawConnection::read_until_closed(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + timeout;
    bool closed = false;
    while (!closed) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (!receive(left, closed)) return std::nullopt;
    }
    return received_;
}

std::optional<std::string> RawConnection::read_until(const std::string& marker,
                                                     std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + timeout;
    bool closed = false;
    // The search comes before the wait, so a marker already in received_ returns at once, even
    // with no time left.
    while (received_.find(marker) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (closed || !receive(left, closed)) return std::nullopt;
    }
    return received_;
}

}  // namespace mfpemu_test
