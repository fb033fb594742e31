#pragma once

// One client connection as cpp-httplib reads and writes it, with the bounds
// the server puts on each request: its bytes must all arrive before a
// deadline, and no more than a budget of them are read. Bytes read ahead stay
// buffered for the connection's next request.

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace mfpemu {

class ConnectionStream : public httplib::Stream {
  public:
    using Clock = std::chrono::steady_clock;

    ConnectionStream(socket_t sock, std::chrono::milliseconds write_timeout)
        : sock_(sock), write_timeout_(write_timeout) {}

    // Starts the next request: its bytes must arrive by `deadline`, at most
    // `budget` of them (headers and body).
    void start_request(Clock::time_point deadline, std::size_t budget);
    // Waits up to `timeout` for the first byte of a request; false when none came
    // or the connection ended.
    bool wait_for_request(std::chrono::milliseconds timeout);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return sock_; }

  private:
    // Polls for `events` up to `timeout` (negative: not at all); true when ready.
    bool ready(short events, std::chrono::milliseconds timeout) const;
    std::chrono::milliseconds time_left() const;

    socket_t sock_;
    std::chrono::milliseconds write_timeout_;
    Clock::time_point deadline_{};
    std::size_t budget_ = 0;
    char buffer_[4096];
    std::size_t begin_ = 0;  // buffered bytes are buffer_[begin_, end_)
    std::size_t end_ = 0;
};

}  // namespace mfpemu
