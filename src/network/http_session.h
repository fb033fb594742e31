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
        // The low-speed rule: the transfer fails when it averages fewer than
        // low_speed_bytes per second over low_speed_seconds, headers
        // included, so that a device dripping a few bytes at a time cannot
        // hold it for ever. Either one 0 switches the rule off.
        long low_speed_bytes = 1024;
        long low_speed_seconds = 30;
    };

    // Sets the low-speed rule of the handle (see Limits).
    void set_low_speed(long bytes_per_second, long seconds);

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
