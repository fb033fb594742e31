#pragma once

#include <curl/curl.h>

#include <memory>

namespace tarnwick {

// One libcurl easy handle set up for plain HTTP GETs of device files: user
// agent "MFP SoapClient", http only, no signals, receive buffer of one
// 65,536-byte block, and time limits so that a device that stops answering
// ends the transfer instead of blocking its thread forever. The route (direct
// or proxy) is set by the owner through curl_route.h. Used by one thread.
class HttpSession {
  public:
    struct Limits {
        long connect_timeout_ms = 30000;
        // The transfer fails when fewer than one byte per second arrives for
        // this long, headers included.
        long stall_seconds = 30;
    };

    static constexpr long kBlockSize = 0x10000;

    // Null when libcurl cannot make a handle.
    static std::unique_ptr<HttpSession> open(const Limits& limits);
    static std::unique_ptr<HttpSession> open() { return open(Limits{}); }

    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    CURL* handle() const { return handle_; }

  private:
    explicit HttpSession(CURL* handle) : handle_(handle) {}

    CURL* handle_;
};

}  // namespace tarnwick
