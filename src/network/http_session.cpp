#include "network/http_session.h"

namespace tarnwick {

std::unique_ptr<HttpSession> HttpSession::open(const Limits& limits) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(),
                                                               &curl_easy_cleanup);
    if (!handle) return nullptr;
    // Owned by the session from here on; the handle is not lost when making
    // the session throws.
    std::unique_ptr<HttpSession> session(new HttpSession(handle.get()));
    CURL* h = handle.release();
    curl_easy_setopt(h, CURLOPT_USERAGENT, "MFP SoapClient");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
    // Redirects are looked at by the transfer itself, which follows only
    // those that stay on the same server.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    // 64 KiB reads keep up with the plain command-line client; the default
    // 16 KiB does not.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kBlockSize);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_timeout_ms);
    session->set_low_speed(limits.low_speed_bytes, limits.low_speed_seconds);
    return session;
}

void HttpSession::set_low_speed(long bytes_per_second, long seconds) {
    const bool on = bytes_per_second > 0 && seconds > 0;
    // libcurl checks nothing while either value is 0.
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, on ? bytes_per_second : 0L);
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME, on ? seconds : 0L);
}

HttpSession::~HttpSession() { curl_easy_cleanup(handle_); }

}  // namespace tarnwick
