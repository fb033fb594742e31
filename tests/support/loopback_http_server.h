#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick::testing {

// A socket bound to 127.0.0.1 and an ephemeral port, listening when asked,
// which it writes to port; -1 when none can be made.
inline int bind_loopback(int& port, bool listening) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        (listening && ::listen(fd, 16) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

// A free port on 127.0.0.1 (bound, then released) for a server that binds it
// next.
inline int free_loopback_port() {
    int port = 0;
    const int fd = bind_loopback(port, false);
    if (fd < 0) throw std::runtime_error("cannot bind a loopback port");
    ::close(fd);
    return port;
}

// A socket listening on 127.0.0.1 and an ephemeral port, which it writes to
// port; -1 when none can be made.
inline int listen_on_loopback(int& port) { return bind_loopback(port, true); }

// A socket listening on 127.0.0.1 and an ephemeral port, served by a thread
// of its own until the destructor stops it: the stop descriptor becomes
// readable, the thread is joined, the descriptors are closed. Declared as
// the owner's last member, it is destroyed first, so the thread never
// outlives what it serves.
class ServedListener {
  public:
    ServedListener() {
        fd_ = listen_on_loopback(port_);
        if (fd_ < 0 || ::pipe(stop_pipe_) != 0) {
            if (fd_ >= 0) ::close(fd_);
            throw std::runtime_error("cannot listen on a loopback port");
        }
    }
    ~ServedListener() {
        stop();
        ::close(fd_);
        ::close(stop_pipe_[0]);
        ::close(stop_pipe_[1]);
    }
    ServedListener(const ServedListener&) = delete;
    ServedListener& operator=(const ServedListener&) = delete;

    // Starts the serving thread; call once the owner is set up.
    void serve(std::function<void()> body) { thread_ = std::thread(std::move(body)); }
    // Stops the serving thread and waits for it (once; the destructor too).
    void stop() {
        if (!thread_.joinable()) return;
        const char byte = 1;
        (void)!::write(stop_pipe_[1], &byte, 1);
        thread_.join();
    }

    int fd() const { return fd_; }
    // Readable once the listener is stopping.
    int stop_fd() const { return stop_pipe_[0]; }
    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    int fd_ = -1;
    int stop_pipe_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
};

// A port on 127.0.0.1 that refuses every connection at once: bound but never
// listening, so no other server can take it while the object lives.
class RefusingPort {
  public:
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            if (fd_ >= 0) ::close(fd_);
            throw std::runtime_error("cannot bind a loopback port");
        }
        port_ = ntohs(addr.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// The client connection a streaming handler answers on.
class LoopbackConnection {
  public:
    LoopbackConnection(int fd, int stop_fd) : fd_(fd), stop_fd_(stop_fd) {}

    // Sends all bytes; false once the client is gone.
    bool send(const std::string& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Waits until the client closes its end (or the server stops, or
    // timeout_ms passes, which bounds a test that went wrong). True when the
    // client closed.
    bool wait_closed(int timeout_ms) const {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        if (::poll(fds, 2, timeout_ms) <= 0 || (fds[1].revents & POLLIN) != 0) return false;
        char byte;
        return ::recv(fd_, &byte, 1, 0) <= 0;
    }

  private:
    int fd_;
    int stop_fd_;
};

// A one-connection-at-a-time HTTP server on 127.0.0.1 and an ephemeral port.
// It records the head of every request (before answering, so a client that got
// its answer sees its request recorded) and answers with what the handler
// returns; the default is "200 OK" with the body "ok". A streaming handler
// writes the answer itself, in pieces and with pauses of its choosing. Each
// connection serves one request and is closed. Stops in its destructor.
class LoopbackHttpServer {
  public:
    using Handler = std::function<std::string(const std::string& head)>;
    using StreamHandler =
        std::function<void(const std::string& head, const LoopbackConnection& connection)>;

    static std::string response(int status, const std::string& reason,
                                const std::string& extra_headers = "") {
        return "HTTP/1.1 " + std::to_string(status) + " " + reason +
               "\r\nContent-Length: 2\r\nConnection: close\r\n" + extra_headers + "\r\nok";
    }

    explicit LoopbackHttpServer(Handler handler = nullptr) : handler_(std::move(handler)) {
        listener_.serve([this] { serve(); });
    }
    explicit LoopbackHttpServer(StreamHandler stream) : stream_(std::move(stream)) {
        listener_.serve([this] { serve(); });
    }

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const { return listener_.port(); }

    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return heads_;
    }

  private:
    // Waits for fd to become readable, or for the stop request; false on stop
    // or after timeout_ms (-1: none), which bounds a client that sends nothing.
    bool wait_readable(int fd, int timeout_ms) const {
        pollfd fds[2] = {{fd, POLLIN, 0}, {listener_.stop_fd(), POLLIN, 0}};
        const int n = ::poll(fds, 2, timeout_ms);
        return n > 0 && (fds[1].revents & POLLIN) == 0 && (fds[0].revents & POLLIN) != 0;
    }

    void serve() {
        while (wait_readable(listener_.fd(), -1)) {
            const int client = ::accept(listener_.fd(), nullptr, nullptr);
            if (client < 0) continue;
            std::string head;
            char buf[4096];
            while (head.find("\r\n\r\n") == std::string::npos && wait_readable(client, 5000)) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0) break;
                head.append(buf, static_cast<std::size_t>(n));
            }
            if (head.find("\r\n\r\n") != std::string::npos) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    heads_.push_back(head);
                }
                const LoopbackConnection connection(client, listener_.stop_fd());
                if (stream_) {
                    stream_(head, connection);
                } else {
                    connection.send(handler_ ? handler_(head) : response(200, "OK"));
                }
            }
            ::close(client);
        }
    }

    Handler handler_;
    StreamHandler stream_;
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;  // guarded by mutex_
    ServedListener listener_;         // last: its thread stops first
};

}  // namespace tarnwick::testing
