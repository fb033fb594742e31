#pragma once

// A canned-answer device for the round-trip benchmarks, in a child process,
// so that what the benchmark's process counts (allocations, CPU time) is the
// client's own; and the user-list answer it serves.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/keep_alive_server.h"

namespace tarnwick::bench {

inline std::string user_list_answer(int users) {
    std::string list = "<USER_INFO_LIST><UserCount>" + std::to_string(users) + "</UserCount>";
    for (int i = 0; i < users; ++i) {
        const std::string n = std::to_string(i);
        list += "<UserInfo><UserID>" + n + "</UserID><UserLoginName>user" + n +
                "</UserLoginName><UserName>User Name " + n +
                "</UserName><UserNameKana>USER NAME KANA " + n + "</UserNameKana></UserInfo>";
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body><m:getUserListResponse xmlns:m=\"urn:bench\">" +
           list + "</USER_INFO_LIST></m:getUserListResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// A canned-answer device in a child process; stops when the parent ends it.
class ChildDevice {
  public:
    explicit ChildDevice(const std::string& answer) {
        int ports[2], stop[2];
        if (::pipe(ports) != 0 || ::pipe(stop) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ports[0]);
            ::close(stop[1]);
            {
                tarnwick::testing::KeepAliveServer server(answer, nullptr);
                const std::string address = server.address();
                (void)!::write(ports[1], address.c_str(), address.size());
                ::close(ports[1]);
                char byte;
                (void)!::read(stop[0], &byte, 1);  // returns when the parent closes it
            }
            ::_exit(0);
        }
        ::close(ports[1]);
        ::close(stop[0]);
        stop_fd_ = stop[1];
        char buffer[64] = {};
        const ssize_t n = ::read(ports[0], buffer, sizeof buffer - 1);
        ::close(ports[0]);
        if (n <= 0) std::abort();
        address_.assign(buffer, static_cast<std::size_t>(n));
    }
    ~ChildDevice() {
        ::close(stop_fd_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    const std::string& address() const { return address_; }
    std::string endpoint() const { return "http://" + address_ + "/SOAP/BoxService"; }

  private:
    pid_t pid_ = -1;
    int stop_fd_ = -1;
    std::string address_;
};

}  // namespace tarnwick::bench
