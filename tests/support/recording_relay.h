#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/loopback_http_server.h"

namespace tarnwick::testing {

// A loopback port that passes every connection on to a server on another
// loopback port and records every byte the client sent, as it went over the
// wire. Connections are relayed one at a time; each ends when either side
// closes, after 10 s of silence, or at stop. Stops in its destructor.
class RecordingRelay {
  public:
    explicit RecordingRelay(int target_port) : target_port_(target_port) {
        listener_.serve([this] { serve(); });
    }
    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;

    std::string address() const { return listener_.address(); }

    // What the clients sent, all connections in order.
    std::string sent() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }

  private:
    static constexpr int kSilenceMs = 10000;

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
        for (;;) {
            pollfd wait[2] = {{listener_.fd(), POLLIN, 0}, {listener_.stop_fd(), POLLIN, 0}};
            if (::poll(wait, 2, -1) <= 0 || (wait[1].revents & POLLIN) != 0) return;
            const int client = ::accept(listener_.fd(), nullptr, nullptr);
            if (client < 0) continue;
            const int server = connect_target();
            if (server >= 0) {
                relay(client, server);
                ::close(server);
            }
            ::close(client);
        }
    }

    // Copies both ways until a side closes; records the client's bytes
    // before they are passed on.
    void relay(int client, int server) {
        char buf[16384];
        for (;;) {
            pollfd fds[3] = {
                {client, POLLIN, 0}, {server, POLLIN, 0}, {listener_.stop_fd(), POLLIN, 0}};
            if (::poll(fds, 3, kSilenceMs) <= 0 || (fds[2].revents & POLLIN) != 0) return;
            for (int side = 0; side < 2; ++side) {
                if ((fds[side].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
                const ssize_t n = ::recv(fds[side].fd, buf, sizeof buf, 0);
                if (n <= 0) return;
                if (side == 0) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    sent_.append(buf, static_cast<std::size_t>(n));
                }
                const int to = side == 0 ? server : client;
                if (::send(to, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) return;
            }
        }
    }

    int target_port_;
    mutable std::mutex mutex_;
    std::string sent_;         // guarded by mutex_
    ServedListener listener_;  // last: its thread stops first
};

}  // namespace tarnwick::testing
