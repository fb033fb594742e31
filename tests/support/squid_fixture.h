#pragma once

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_http_server.h"

extern char** environ;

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
    std::vector<std::string> requests() const {
        std::vector<std::string> lines;
        std::ifstream in(dir_ + "/access.log");
        for (std::string line; std::getline(in, line);) {
            if (line.find("error:transaction-end-before-headers") == std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    // Squid logs a request when it has finished with it, which may be just
    // after the client got its answer: waits (bounded) until `count` request
    // lines are there and returns them.
    std::vector<std::string> wait_requests(std::size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<std::string> lines = requests();
        while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            lines = requests();
        }
        return lines;
    }

    std::string diagnostics() const {
        std::ifstream in(dir_ + "/cache.log");
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

  private:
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

    // Runs a program to its end (bounded), output into a file of the directory.
    static pid_t spawn(const std::vector<std::string>& args, const std::string& output) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : -1;
    }

    static bool wait_exit(pid_t pid, std::chrono::milliseconds limit, int& status) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid || done < 0) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    bool make_password_file(std::string& error) {
        const std::string file = dir_ + "/passwd";
        const pid_t pid =
            spawn({"htpasswd", "-bc", file, account_->user, account_->pass}, dir_ + "/tools.log");
        int status = 0;
        if (pid < 0 || !wait_exit(pid, std::chrono::seconds(10), status) || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
            }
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
        pid_ = spawn({squid_program(), "-N", "-f", dir_ + "/squid.conf"}, dir_ + "/squid.out");
        if (pid_ < 0) {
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
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                error = "squid exited: " + diagnostics();
                return false;
            }
            std::istringstream log(diagnostics());
            for (std::string line; std::getline(log, line);) {
                if (line.find(listening) != std::string::npos &&
                    line.find(local) != std::string::npos) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        error = "squid did not accept connections in time: " + diagnostics();
        return false;
    }

    void stop() {
        if (pid_ <= 0) return;
        int status = 0;
        ::kill(pid_, SIGTERM);
        if (!wait_exit(pid_, std::chrono::seconds(10), status)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

    std::optional<Account> account_;
    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace tarnwick::testing
