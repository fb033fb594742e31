#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "support/loopback_http_server.h"

namespace mfpbox::testing {

// A device that sends slowly but steadily: a loopback port that passes every
// connection on to a server on another loopback port, each on a thread of
// its own, and hands the server's bytes to the client at most `chunk` bytes
// every `interval` (what the client sends goes on at once). Never silent
// for long, so a low-speed rule does not end it; only a bound on the whole
// transfer does. Stops in its destructor.
class PacedRelay {
  public:
    PacedRelay(int target_port, std::size_t chunk, std::chrono::milliseconds interval)
        : target_port_(target_port), chunk_(chunk), interval_(interval) {
        listener_.serve([this] { serve(); });
    }
    ~PacedRelay() { listener_.stop(); }
    PacedRelay(const PacedRelay&) = delete;
    PacedRelay& operator=(const PacedRelay&) = delete;

    // "127.0.0.1:PORT", the device's address for a client.
    std::string address() const { return listener_.address(); }

  private:
    int connect_target() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(target_port_));
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            return fd;
        if (fd >= 0) ::close(fd);
        return -1;
    }

    void serve() {
        std::list<std::thread> relays;
        for (;;) {
            pollfd wait[2] = {{listener_.fd(), POLLIN, 0}, {listener_.stop_fd(), POLLIN, 0}};
            if (::poll(wait, 2, -1) <= 0 || (wait[1].revents & POLLIN) != 0) break;
            const int client = ::accept(listener_.fd(), nullptr, nullptr);
            if (client < 0) continue;
            relays.emplace_back([this, client] {
                const int server = connect_target();
                if (server >= 0) {
                    relay(client, server);
                    ::close(server);
                }
                ::close(client);
            });
        }
        for (std::thread& t : relays) t.join();
    }

    // Copies both ways until a side closes or the relay stops; the server's
    // side is read `chunk` bytes at a time, one read per interval.
    void relay(int client, int server) {
        std::string buf(chunk_ > 16384 ? chunk_ : 16384, '\0');
        auto next_read = std::chrono::steady_clock::now();
        for (;;) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                next_read - std::chrono::steady_clock::now());
            const bool server_due = wait.count() <= 0;
            pollfd fds[3] = {{listener_.stop_fd(), POLLIN, 0},
                             {client, POLLIN, 0},
                             {server, static_cast<short>(server_due ? POLLIN : 0), 0}};
            const int n = ::poll(fds, 3, server_due ? 10000 : static_cast<int>(wait.count()) + 1);
            if (n < 0 || (fds[0].revents & POLLIN) != 0) return;
            if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                const ssize_t got = ::recv(client, buf.data(), buf.size(), 0);
                if (got <= 0 || ::send(server, buf.data(), static_cast<std::size_t>(got),
                                       MSG_NOSIGNAL) != got) {
                    return;
                }
            }
            if ((fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                const ssize_t got = ::recv(server, buf.data(), chunk_, 0);
                if (got <= 0 || ::send(client, buf.data(), static_cast<std::size_t>(got),
                                       MSG_NOSIGNAL) != got) {
                    return;
                }
                next_read = std::chrono::steady_clock::now() + interval_;
            }
            if (n == 0 && server_due) return;  // ten seconds without a byte either way
        }
    }

    int target_port_;
    std::size_t chunk_;
    std::chrono::milliseconds interval_;
    tarnwick::testing::ServedListener listener_;  // last: its thread stops first
};

}  // namespace mfpbox::testing
