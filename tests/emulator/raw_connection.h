#pragma once

// A plain TCP connection to the emulator for the tests that play a client the
// HTTP libraries would never be: one that sends half a request, trickles it,
// or sends nothing at all. Every read is bounded in time.

#include <chrono>
#include <optional>
#include <string>

namespace mfpemu_test {

class RawConnection {
  public:
    // Connects to "127.0.0.1:PORT"; connected() tells whether it worked.
    explicit RawConnection(const std::string& address);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return fd_ >= 0; }
    // Sends all of `bytes`; false when the connection refused them.
    bool send(const std::string& bytes);
    // Everything received until the server closed the connection; nullopt
    // when it was still open after `timeout` (what came is in received()).
    std::optional<std::string> read_until_closed(std::chrono::milliseconds timeout);
    // Everything received until `marker` came ("\r\n\r\n": the end of an
    // answer's head); nullopt when it did not within `timeout` or the
    // connection closed first.
    std::optional<std::string> read_until(const std::string& marker,
                                          std::chrono::milliseconds timeout);
    const std::string& received() const { return received_; }

  private:
    // Waits up to `timeout` for bytes and appends them; false on time-out,
    // true otherwise (`closed` set when the connection ended).
    bool receive(std::chrono::milliseconds timeout, bool& closed);

    int fd_ = -1;
    std::string received_;
};

}  // namespace mfpemu_test
