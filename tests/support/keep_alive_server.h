#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_http_server.h"

namespace tarnwick::testing {

// An HTTP/1.1 server on 127.0.0.1 and an ephemeral port that serves any
// number of requests on each connection, for tests of connection reuse. It
// records every complete request (the connection it came on and its body)
// before acting on it, and acts as the plan says for the request's number
// (0, 1, 2, ... over the server's life). Stops in its destructor.
class KeepAliveServer {
  public:
    enum Action {
        ANSWER,            // answer and keep the connection open
        ANSWER_AND_CLOSE,  // answer with "Connection: close" and close
        CLOSE_UNANSWERED,  // read the whole request, then close without a word
        ANSWER_THEN_DROP,  // answer as if to keep the connection, then close it
    };
    struct Request {
        int connection;  // 0 for the first connection accepted, and so on
        std::string body;
    };
    using Plan = std::function<Action(int request)>;

    KeepAliveServer(std::string answer_body, Plan plan)
        : answer_body_(std::move(answer_body)), plan_(std::move(plan)) {
        listener_.serve([this] { serve(); });
    }
    ~KeepAliveServer() {
        listener_.stop();
        for (const auto& open : open_) ::close(open.first);
    }
    KeepAliveServer(const KeepAliveServer&) = delete;
    KeepAliveServer& operator=(const KeepAliveServer&) = delete;

    std::string address() const { return listener_.address(); }
    std::vector<Request> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    int connections() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return accepted_;
    }
    // Waits until the server has closed n connections of its own accord.
    bool wait_for_closes(int n, std::chrono::milliseconds limit) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return closed_cv_.wait_for(lock, limit, [&] { return closed_ >= n; });
    }

  private:
    struct Connection {
        int number;
        std::string input;
    };

    void serve() {
        while (true) {
            std::vector<pollfd> fds{{listener_.stop_fd(), POLLIN, 0}, {listener_.fd(), POLLIN, 0}};
            for (const auto& open : open_) fds.push_back({open.first, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0 || (fds[0].revents & POLLIN) != 0) return;
            if ((fds[1].revents & POLLIN) != 0) {
                const int fd = ::accept(listener_.fd(), nullptr, nullptr);
                if (fd >= 0) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    open_[fd] = Connection{accepted_++, {}};
                }
            }
            for (std::size_t i = 2; i < fds.size(); ++i) {
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) read_from(fds[i].fd);
            }
        }
    }

    void read_from(int fd) {
        Connection& connection = open_[fd];
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            ::close(fd);
            open_.erase(fd);
            return;
        }
        connection.input.append(buf, static_cast<std::size_t>(n));
        while (true) {
            const std::size_t head_end = connection.input.find("\r\n\r\n");
            if (head_end == std::string::npos) return;
            const std::size_t length = content_length(connection.input.substr(0, head_end));
            if (connection.input.size() < head_end + 4 + length) return;
            const std::string body = connection.input.substr(head_end + 4, length);
            connection.input.erase(0, head_end + 4 + length);
            int number = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                number = static_cast<int>(requests_.size());
                requests_.push_back({connection.number, body});
            }
            const Action action = plan_ ? plan_(number) : ANSWER;
            if (action != CLOSE_UNANSWERED) {
                const std::string answer =
                    "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                    std::to_string(answer_body_.size()) + "\r\n" +
                    (action == ANSWER_AND_CLOSE ? "Connection: close\r\n" : "") + "\r\n" +
                    answer_body_;
                (void)!::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
            if (action != ANSWER) {
                // Closed with unread data would reset the connection; there is none.
                ::close(fd);
                open_.erase(fd);
                std::lock_guard<std::mutex> lock(mutex_);
                ++closed_;
                closed_cv_.notify_all();
                return;
            }
        }
    }

    static std::size_t content_length(const std::string& head) {
        const std::string key = "\r\ncontent-length:";
        std::string lower = head;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::size_t at = lower.find(key);
        return at == std::string::npos ? 0
                                       : std::strtoul(head.c_str() + at + key.size(), nullptr, 10);
    }

    std::string answer_body_;
    Plan plan_;
    std::map<int, Connection> open_;  // server thread only (and the destructor after it)
    mutable std::mutex mutex_;
    int accepted_ = 0;  // guarded by mutex_
    int closed_ = 0;    // guarded by mutex_
    mutable std::condition_variable closed_cv_;
    std::vector<Request> requests_;  // guarded by mutex_
    ServedListener listener_;        // last: its thread stops first
};

}  // namespace tarnwick::testing
