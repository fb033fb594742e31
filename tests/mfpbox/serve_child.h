#pragma once

// One `mfpbox serve` as a child process for a test, and a client that talks
// to it as the page does.

#include <httplib.h>
#include <netinet/in.h>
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

inline constexpr auto kServeStartTimeout = std::chrono::seconds(30);

// One `mfpbox serve`, bounded by --seconds so that it ends even when the
// test dies; the address it printed taken apart.
class ServeChild {
  public:
    explicit ServeChild(const std::vector<std::string>& args) : child_(options(args)) {
        const std::optional<std::string> line = child_.read_line(kServeStartTimeout);
        if (!line) return;
        url_ = *line;
        const auto port_at = url_.find(':', 7) + 1;
        port_ = std::stoi(url_.substr(port_at, url_.find('/', port_at) - port_at));
        token_ = url_.substr(url_.find("token=") + 6);
    }

    bool started() const { return port_ > 0; }
    int port() const { return port_; }
    const std::string& url() const { return url_; }
    const std::string& token() const { return token_; }
    tarnwick::testing::ChildProcess& child() { return child_; }

    // A client that names the server as the browser does, with the cookie.
    httplib::Result get(const std::string& path, bool with_cookie = true,
                        const std::string& host = "") {
        return client().Get(path.c_str(), headers(with_cookie, host));
    }
    httplib::Result post(const std::string& path, const nlohmann::json& body,
                         bool with_cookie = true) {
        return client().Post(path.c_str(), headers(with_cookie, ""), body.dump(),
                             "application/json");
    }

    // A job's state once it ended (or at the deadline), polled as the page
    // polls it, paced; seen gets every state read on the way.
    nlohmann::json job_end(const std::string& path,
                           const std::function<void(const nlohmann::json&)>& seen = {}) {
        nlohmann::json status;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            status = nlohmann::json::parse(get(path)->body);
            if (seen) seen(status);
            const std::string state = status.value("state", "");
            if (state != "waiting" && state != "receiving" && state != "joining") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status;
    }

    // The status line and headers of a GET, as the server wrote them.
    std::string raw_head(const std::string& path) const {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port_));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string got;
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            timeval limit{30, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            const std::string request =
                "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                "\r\nCookie: mfpbox_token=" + token_ + "\r\nConnection: close\r\n\r\n";
            if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(request.size())) {
                char buffer[4096];
                ssize_t n = 0;
                while (got.find("\r\n\r\n") == std::string::npos &&
                       (n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
                    got.append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
        close(fd);
        return got.substr(0, got.find("\r\n\r\n") + 2);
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
            client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
            client_->set_read_timeout(30, 0);
        }
        return *client_;
    }
    httplib::Headers headers(bool with_cookie, const std::string& host) const {
        httplib::Headers h;
        h.emplace("Host", host.empty() ? "127.0.0.1:" + std::to_string(port_) : host);
        if (with_cookie) h.emplace("Cookie", "mfpbox_token=" + token_);
        return h;
    }

    tarnwick::testing::ChildProcess child_;
    std::string url_;
    int port_ = 0;
    std::string token_;
    std::unique_ptr<httplib::Client> client_;
};

}  // namespace mfpbox::testing
