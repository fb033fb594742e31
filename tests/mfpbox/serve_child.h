#pragma once

// One `mfpbox serve` as a child process for a test, a client that talks to
// it as the page does, and a raw connection for clients that misbehave.

#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mfpbox_runner.h"
#include "support/child_process.h"

namespace mfpbox::testing {

using ServeJson = nlohmann::json;

inline constexpr auto kServeStartTimeout = std::chrono::seconds(30);

// How a request shows the token: as the page does, as a script does, or only
// in a cookie (all that a program on another port learns from the browser).
enum class Auth { Header, Query, Cookie, None };

// A TCP connection to 127.0.0.1:port of our own, for clients that misbehave.
class RawClient {
  public:
    explicit RawClient(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawClient() { close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    bool send_text(const std::string& text) const {
        return send(fd_, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }
    // Waits up to `limit` for the server to answer or close; what it sent
    // ("" when it closed without a word); nullopt when nothing came.
    std::optional<std::string> answer(std::chrono::milliseconds limit) const {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
        std::string got;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }
    // The status line and headers of a whole answer, read until the server closes.
    std::string head_until_closed() const {
        timeval limit{30, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string got;
        char buffer[4096];
        ssize_t n = 0;
        while (got.find("\r\n\r\n") == std::string::npos &&
               (n = recv(fd_, buffer, sizeof buffer, 0)) > 0) {
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got.substr(0, got.find("\r\n\r\n") + 2);
    }

  private:
    int fd_;
    bool connected_ = false;
};

// One `mfpbox serve`, bounded by --seconds so that it ends even when the
// test dies; the address it printed taken apart.
class ServeChild {
  public:
    explicit ServeChild(const std::vector<std::string>& args) : child_(options(args)) {
        const std::optional<std::string> line = child_.read_line(kServeStartTimeout);
        if (!line) return;
        url_ = *line;
        // "http://HOST:PORT/...", an IPv6 host in brackets.
        const auto host_end =
            url_.compare(0, 8, "http://[") == 0 ? url_.find(']', 7) + 1 : url_.find(':', 7);
        host_ = url_.substr(7, host_end - 7);
        const auto port_at = host_end + 1;
        port_ = std::stoi(url_.substr(port_at, url_.find('/', port_at) - port_at));
        token_ = url_.substr(url_.find("token=") + 6);
    }

    bool started() const { return port_ > 0; }
    int port() const { return port_; }
    const std::string& url() const { return url_; }
    const std::string& token() const { return token_; }
    tarnwick::testing::ChildProcess& child() { return child_; }

    // A client that names the server as the browser does, with the token
    // shown as `auth` says.
    httplib::Result get(const std::string& path, Auth auth = Auth::Header,
                        const std::string& host = "") {
        return client().Get(with_query(path, auth).c_str(), headers(auth, host));
    }
    // A POST as the page sends it (with the page's Origin unless another is given).
    httplib::Result post(const std::string& path, const ServeJson& body, Auth auth = Auth::Header,
                         std::optional<std::string> origin = std::nullopt) {
        httplib::Headers h = headers(auth, "");
        const std::string from = origin.value_or("http://127.0.0.1:" + std::to_string(port_));
        if (!from.empty()) h.emplace("Origin", from);
        return client().Post(with_query(path, auth).c_str(), h, body.dump(), "application/json");
    }

    // A job's state once it ended (or at the deadline), polled as the page
    // polls it, paced; seen gets every state read on the way.
    ServeJson job_end(const std::string& path,
                      const std::function<void(const ServeJson&)>& seen = {},
                      std::chrono::seconds within = std::chrono::seconds(30)) {
        ServeJson status;
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            status = ServeJson::parse(get(path)->body);
            if (seen) seen(status);
            const std::string state = status.value("state", "");
            if (state != "waiting" && state != "receiving" && state != "joining") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status;
    }

    // The status line and headers of a GET, as the server wrote them.
    std::string raw_head(const std::string& path) const {
        RawClient raw(port_);
        if (!raw.send_text(request_text(path, "Connection: close\r\n"))) return "";
        return raw.head_until_closed();
    }
    // A whole GET with the token header; `more` adds header lines.
    std::string request_text(const std::string& path, const std::string& more = "") const {
        return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
               "\r\nX-Mfpbox-Token: " + token_ + "\r\n" + more + "\r\n";
    }

  private:
    static tarnwick::testing::ChildOptions options(const std::vector<std::string>& args) {
        tarnwick::testing::ChildOptions o;
        o.argv = {MFPBOX_PATH};
        o.argv.insert(o.argv.end(), args.begin(), args.end());
        o.argv.insert(o.argv.end(), {"--seconds", "90"});
        o.env = base_environment();
        o.new_session = true;
        return o;
    }
    httplib::Client& client() {
        if (!client_) {
            const bool ipv6 = host_.front() == '[';
            client_ = std::make_unique<httplib::Client>(
                ipv6 ? host_.substr(1, host_.size() - 2) : host_, port_);
            client_->set_read_timeout(30, 0);
        }
        return *client_;
    }
    httplib::Headers headers(Auth auth, const std::string& host) const {
        httplib::Headers h;
        h.emplace("Host", host.empty() ? host_ + ":" + std::to_string(port_) : host);
        if (auth == Auth::Header) h.emplace("X-Mfpbox-Token", token_);
        // The cookie of an earlier version, and what a browser would send to every port.
        if (auth == Auth::Cookie) h.emplace("Cookie", "mfpbox_token=" + token_);
        return h;
    }
    std::string with_query(const std::string& path, Auth auth) const {
        if (auth != Auth::Query) return path;
        return path + (path.find('?') == std::string::npos ? "?" : "&") + "token=" + token_;
    }

    tarnwick::testing::ChildProcess child_;
    std::string url_;
    std::string host_;  // as the address printed it: "127.0.0.1", "[::1]"
    int port_ = 0;
    std::string token_;
    std::unique_ptr<httplib::Client> client_;
};

}  // namespace mfpbox::testing
