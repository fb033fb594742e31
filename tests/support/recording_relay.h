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
        listen_fd_ = listen_on_loopback(port_);
        if (listen_fd_ < 0 || ::pipe(stop_pipe_) != 0) {
            throw std::runtime_error("cannot start the recording relay");
        }
        thread_ = std::thread([this] { serve(); });
    }
    ~RecordingRelay() {
        const char byte = 1;
        (void)!::write(stop_pipe_[1], &byte, 1);
        thread_.join();
        ::close(listen_fd_);
        ::close(stop_pipe_[0]);
        ::close(stop_pipe_[1]);
    }
    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;

    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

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
            pollfd wait[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
            if (::poll(wait, 2, -1) <= 0 || (wait[1].revents & POLLIN) != 0) return;
            const int client = ::accept(listen_fd_, nullptr, nullptr);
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
            pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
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
    int listen_fd_ = -1;
    int stop_pipe_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    std::string sent_;  // guarded by mutex_
    std::thread thread_;
};

}  // namespace tarnwick::testing
