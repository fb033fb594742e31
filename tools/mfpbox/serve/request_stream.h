#pragma once

// One browser connection as cpp-httplib reads and writes it, with the bounds
// mfpbox serve puts on each request: its bytes (headers and body) must all
// arrive before a deadline, and no more than a budget of them are read; a
// write that cannot go on within its time fails. Bytes read ahead stay
// buffered for the connection's next request. The socket is non-blocking,
// every wait a poll, so that a shutdown of the socket from another thread
// ends any wait at once.

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace mfpbox::serve {

class RequestStream : public httplib::Stream {
  public:
    using Clock = std::chrono::steady_clock;

    RequestStream(socket_t sock, std::chrono::milliseconds write_timeout);

    // Starts the next request: its bytes must arrive by `deadline`, at most
    // `budget` of them.
    void start_request(Clock::time_point deadline, std::size_t budget);
    // Waits up to `timeout` for the first byte of a request; false when none
    // came or the connection ended.
    bool wait_for_request(std::chrono::milliseconds timeout) const;
    // True once a read failed (deadline passed, budget spent, connection
    // ended): what follows can no longer be read as requests.
    bool broken() const { return broken_; }

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return sock_; }

  private:
    // Polls for `events` up to `timeout` (negative: not at all); true when
    // ready, a hang-up included (the read or write that follows reports it).
    bool ready(short events, std::chrono::milliseconds timeout) const;
    std::chrono::milliseconds time_left() const;

    socket_t sock_;
    std::chrono::milliseconds write_timeout_;
    Clock::time_point deadline_{};
    std::size_t budget_ = 0;
    bool broken_ = false;
    char buffer_[4096];
    std::size_t begin_ = 0;  // the buffered bytes are buffer_[begin_, end_)
    std::size_t end_ = 0;
};

}  // namespace mfpbox::serve
