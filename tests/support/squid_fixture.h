#pragma once

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/loopback_http_server.h"

namespace tarnwick::testing {

// A real squid on 127.0.0.1 and a port of its own, run from a temporary
// directory with its own configuration, optionally demanding Basic
// authentication. Every request squid handles lands in its access log, which
// proves that a request went through the proxy. Started by start(), stopped
// by its process id in the destructor; every wait is bounded.
class SquidProxy {
  public:
    struct Account {
        std::string user;
        std::string pass;
    };

    explicit SquidProxy(std::optional<Account> account = std::nullopt)
        : account_(std::move(account)) {}

    ~SquidProxy() {
        stop();
        if (!dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }

    SquidProxy(const SquidProxy&) = delete;
    SquidProxy& operator=(const SquidProxy&) = delete;

    // Starts squid and waits until it accepts connections. False with the
    // reason when it could not be started.
    bool start(std::string& error) {
        if (!make_dir(error)) return false;
        if (account_ && !make_password_file(error)) return false;
        // A port freed for us may be taken again before squid binds it: retry.
        for (int attempt = 0; attempt < 3; ++attempt) {
            port_ = free_loopback_port();
            write_config();
            if (!launch(error)) return false;
            if (wait_ready(error)) return true;
            stop();
        }
        return false;
    }

    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // The access log's request lines (connections that never sent a request,
    // such as the readiness checks, are left out).
    std::vector<std::string> requests() const { return request_lines(read_text("access.log")); }

    // Squid logs a request when it has finished with it, which may be just
    // after the client got its answer: waits (bounded) until `count` request
    // lines are there and returns them.
    std::vector<std::string> wait_requests(std::size_t count) const {
        wait_for_file(
            dir_ + "/access.log",
            [count](const std::string& text) { return request_lines(text).size() >= count; },
            std::chrono::seconds(10));
        return requests();
    }

    std::string diagnostics() const { return read_text("cache.log"); }

  private:
    std::string read_text(const char* name) const {
        std::ifstream in(dir_ + "/" + name);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    static std::vector<std::string> request_lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (line.find("error:transaction-end-before-headers") == std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    static std::string squid_program() {
        for (const char* path : {"/usr/sbin/squid", "/usr/local/sbin/squid"}) {
            if (::access(path, X_OK) == 0) return path;
        }
        return "squid";
    }

    static std::string auth_helper() {
        for (const char* path :
             {"/usr/lib/squid/basic_ncsa_auth", "/usr/lib64/squid/basic_ncsa_auth",
              "/usr/libexec/squid/basic_ncsa_auth"}) {
            if (::access(path, X_OK) == 0) return path;
        }
        return "";
    }

    // Started as root, squid and its helpers run as the user proxy, which
    // must own everything in the directory.
    void hand_over(const std::string& path) const {
        if (::geteuid() != 0) return;
        if (const passwd* pw = ::getpwnam("proxy")) {
            (void)!::chown(path.c_str(), pw->pw_uid, pw->pw_gid);
        }
    }

    bool make_dir(std::string& error) {
        char templ[] = "/tmp/tarnwick-squid-XXXXXX";
        if (::mkdtemp(templ) == nullptr) {
            error = "mkdtemp failed";
            return false;
        }
        dir_ = templ;
        hand_over(dir_);
        return true;
    }

    // A program run with its output appended to a file of the directory.
    static ChildOptions with_output(std::vector<std::string> args, const std::string& output) {
        ChildOptions options;
        options.argv = std::move(args);
        options.output_file = output;
        return options;
    }

    bool make_password_file(std::string& error) {
        const std::string file = dir_ + "/passwd";
        const ProgramRun run =
            run_program(with_output({"htpasswd", "-bc", file, account_->user, account_->pass},
                                    dir_ + "/tools.log"),
                        std::chrono::seconds(10));
        if (run.status != 0) {
            error = "htpasswd failed (package apache2-utils)";
            return false;
        }
        hand_over(file);
        return true;
    }

    void write_config() const {
        const std::string conf = dir_ + "/squid.conf";
        std::ofstream out(conf, std::ios::trunc);
        out << "http_port 127.0.0.1:" << port_ << "\n"
            << "pid_filename " << dir_ << "/squid.pid\n"
            << "cache deny all\n"
            << "cache_mem 0 MB\n"
            << "access_log stdio:" << dir_ << "/access.log\n"
            << "cache_log " << dir_ << "/cache.log\n"
            << "cache_store_log none\n"
            << "coredump_dir " << dir_ << "\n"
            << "netdb_filename none\n"
            << "logfile_rotate 0\n"
            << "shutdown_lifetime 0 seconds\n"
            << "pinger_enable off\n"
            << "visible_hostname localhost\n";
        if (account_) {
            out << "auth_param basic program " << auth_helper() << " " << dir_ << "/passwd\n"
                << "auth_param basic children 2\n"
                << "auth_param basic realm tarnwick\n"
                << "acl authed proxy_auth REQUIRED\n"
                << "http_access allow authed\n"
                << "http_access deny all\n";
        } else {
            out << "http_access allow all\n";
        }
        out.close();
        hand_over(conf);
    }

    bool launch(std::string& error) {
        if (account_ && auth_helper().empty()) {
            error = "basic_ncsa_auth not found (package squid)";
            return false;
        }
        try {
            squid_ = std::make_unique<ChildProcess>(with_output(
                {squid_program(), "-N", "-f", dir_ + "/squid.conf"}, dir_ + "/squid.out"));
        } catch (const std::exception&) {
            error = "cannot run squid (package squid)";
            return false;
        }
        return true;
    }

    // Waits until squid itself reports that it listens on our port, or exits
    // (a port taken meanwhile makes it exit), or the deadline. A connection
    // test alone could reach another squid that holds the port.
    bool wait_ready(std::string& error) {
        const std::string listening = "Accepting HTTP Socket connections at conn";
        const std::string local = " local=127.0.0.1:" + std::to_string(port_) + " ";
        const bool ready = squid_->wait_for_file(
            dir_ + "/cache.log",
            [&](const std::string& text) {
                std::istringstream log(text);
                for (std::string line; std::getline(log, line);) {
                    if (line.find(listening) != std::string::npos &&
                        line.find(local) != std::string::npos) {
                        return true;
                    }
                }
                return false;
            },
            std::chrono::seconds(30));
        if (ready) return true;
        error = (squid_->wait(std::chrono::milliseconds(0)) ? "squid exited: "
                                                            : "squid did not accept connections "
                                                              "in time: ") +
                diagnostics();
        return false;
    }

    void stop() {
        if (!squid_) return;
        squid_->send_signal(SIGTERM);
        squid_->wait_or_kill(std::chrono::seconds(10));
        squid_.reset();
    }

    std::optional<Account> account_;
    std::string dir_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> squid_;
};

}  // namespace tarnwick::testing
