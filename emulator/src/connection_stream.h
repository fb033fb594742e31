#pragma once

// One client connection as cpp-httplib reads and writes it, with the bounds
// the server puts on each request: its bytes must all arrive before a
// deadline, and no more than a budget of them are read. Bytes read ahead stay
// buffered for the connection's next request. With TLS the bytes go through
// OpenSSL; the socket is non-blocking either way, every wait a poll.

#include <httplib.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace mfpemu {

class ConnectionStream : public httplib::Stream {
  public:
    using Clock = std::chrono::steady_clock;

    ConnectionStream(socket_t sock, std::chrono::milliseconds write_timeout);
    // Closes the TLS session, if any (the socket stays the caller's).
    ~ConnectionStream() override;
    ConnectionStream(const ConnectionStream&) = delete;
    ConnectionStream& operator=(const ConnectionStream&) = delete;

    // Makes the connection https: the handshake must end by `deadline`; false
    // when it does not or fails.
    bool start_tls(SSL_CTX* ctx, Clock::time_point deadline);

    // Starts the next request: its bytes must arrive by `deadline`, at most
    // `budget` of them (headers and body).
    void start_request(Clock::time_point deadline, std::size_t budget);
    // Waits up to `timeout` for the first byte of a request; false when none came
    // or the connection ended.
    bool wait_for_request(std::chrono::milliseconds timeout);
    // True once a read failed (deadline passed, budget spent, connection
    // broken): what follows on the connection can no longer be read as requests.
    bool broken() const { return broken_; }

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
    // One recv or send (SSL_read, SSL_write): the bytes moved, 0 at the end of
    // the stream, -1 on failure; kWouldBlock with the poll event it waits for
    // in `wait_for`.
    static constexpr ssize_t kWouldBlock = -2;
    ssize_t receive(char* out, std::size_t n, short& wait_for);
    ssize_t transmit(const char* data, std::size_t n, short& wait_for);
    ssize_t tls_result(int result, short& wait_for);

    socket_t sock_;
    SSL* tls_ = nullptr;
    std::chrono::milliseconds write_timeout_;
    Clock::time_point deadline_{};
    std::size_t budget_ = 0;
    bool broken_ = false;
    char buffer_[4096];
    std::size_t begin_ = 0;  // buffered bytes are buffer_[begin_, end_)
    std::size_t end_ = 0;
};

}  // namespace mfpemu
