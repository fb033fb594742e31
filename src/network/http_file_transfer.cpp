#include "network/http_file_transfer.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "network/curl_callback_guard.h"
#include "network/http_connection.h"
#include "network/http_session.h"
#include "network/tls_settings.h"
#include "tarnwick/log.h"

namespace tarnwick {

namespace {

// Messages of the transport are cut to this length in the log.
constexpr std::size_t kMaxMessage = 255;

std::string cut(const std::string& text) { return text.substr(0, kMaxMessage); }

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The leading decimal digits of the text, 0 when there are none; sizes past
// the 32-bit range the observer takes are held at its maximum.
unsigned int read_size(const std::string& text) {
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(c - '0'),
                                        std::numeric_limits<unsigned int>::max());
    }
    return static_cast<unsigned int>(value);
}

unsigned int clamp_size(std::uint64_t value) {
    return static_cast<unsigned int>(
        std::min<std::uint64_t>(value, std::numeric_limits<unsigned int>::max()));
}

bool header_is(const std::string& line, std::size_t colon, const char* name) {
    return colon == std::strlen(name) && strncasecmp(line.c_str(), name, colon) == 0;
}

}  // namespace

HttpFileTransfer::HttpFileTransfer(HttpSession& session, const HttpConnection& server,
                                   TransferObserver& observer)
    : session_(session),
      server_(server),
      observer_(observer),
      block_(std::make_unique<char[]>(kBlockSize)) {}

HttpFileTransfer::~HttpFileTransfer() = default;

void HttpFileTransfer::set_handle_options(bool on) {
    CURL* h = session_.handle();
    // The handle outlives this object: nothing of it may stay behind.
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on ? &on_header : nullptr);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, on ? this : nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on ? &on_body : nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, on ? this : nullptr);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on ? &on_progress : nullptr);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, on ? this : nullptr);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, on ? 0L : 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, on ? error_ : nullptr);
}

bool HttpFileTransfer::run(const std::string& remote, const std::string& local) {
    Log& log = LogManager::log();
    std::string dir;
    LocalDirectory::split(local, dir, name_);
    // Opened before anything is asked of the device: nothing is fetched that
    // could not be stored, and a swap of the directory while the device
    // answers does not move the file.
    directory_ = std::make_unique<LocalDirectory>(dir.c_str());
    std::string where;
    std::string reason;
    if (!directory_->ready(where, reason)) {
        stop_ = Stop::FILE_ERROR;
        stop_message_ = where + ": " + reason;
    } else {
        set_handle_options(true);
        try {
            perform(server_.url_for(remote));
        } catch (...) {
            set_handle_options(false);
            throw;
        }
        set_handle_options(false);
    }

    std::string error;
    if (stop_ == Stop::HTTP_ERROR) return false;  // logged when the status arrived
    if (stop_ == Stop::NETWORK_ERROR) {
        file_.close(error);  // what was written stays
        log.puts(Log::ERR, "httpClient::get_file() Network-ERROR: %s", cut(stop_message_).c_str());
        return false;
    }
    if (stop_ == Stop::NONE && !receiving_) {
        // Ended without a usable response and without a transport error.
        log.puts(Log::ERR, "httpClient::get_file() Network-ERROR: %s", "no response");
        return false;
    }
    // The body is complete: what is left is the last, shorter block.
    if (stop_ == Stop::NONE && block_used_ > 0) flush_block();

    if (stop_ == Stop::FILE_ERROR) {
        file_.close(error);
        log.puts(Log::ERR, "httpClient::get_file() Local File-ERROR: %s",
                 cut(stop_message_).c_str());
        return false;
    }
    if (observer_.cancelled()) {
        log.puts(Log::FINE, "HttpClient::get_file() Cancel!");
    } else {
        log.puts(Log::FINE, "HttpClient::get_file() LoadSizeTotal=%llu",
                 static_cast<unsigned long long>(received_));
    }
    if (!file_.close(error)) {
        stop_ = Stop::FILE_ERROR;
        stop_message_ = directory_->path_of(name_) + ": " + error;
        log.puts(Log::ERR, "httpClient::get_file() Local File-ERROR: %s",
                 cut(stop_message_).c_str());
        return false;
    }
    return true;
}

void HttpFileTransfer::perform(std::string url) {
    CURL* h = session_.handle();
    for (;;) {
        start_response();
        stop_ = Stop::NONE;
        error_[0] = '\0';
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        const CURLcode rc = curl_easy_perform(h);
        if (escaped_) std::rethrow_exception(escaped_);
        if (stop_ == Stop::REDIRECT) {
            url = redirect_url_;
            continue;
        }
        if (stop_ == Stop::NONE && rc != CURLE_OK) {
            stop_ = Stop::NETWORK_ERROR;
            stop_message_ = transport_failure_text(rc, error_);
        }
        return;
    }
}

void HttpFileTransfer::start_response() {
    content_length_.clear();
    location_.clear();
}

template <typename Result, typename Work>
Result HttpFileTransfer::guarded(void* self, Result abort, Work work) {
    auto* t = static_cast<HttpFileTransfer*>(self);
    return guard_curl_callback(t->escaped_, abort, [&] { return work(*t); });
}

size_t HttpFileTransfer::on_header(char* data, size_t size, size_t count, void* self) {
    return guarded(self, size_t{0},
                   [=](HttpFileTransfer& t) { return t.header_data(data, size * count); });
}

size_t HttpFileTransfer::header_data(char* data, size_t length) {
    const std::string line(data, length);
    if (line == "\r\n" || line == "\n") return headers_complete() ? length : 0;
    take_header(line);
    return length;
}

void HttpFileTransfer::take_header(const std::string& line) {
    // Each response (an interim one, a redirect, the final one) starts anew.
    if (line.compare(0, 5, "HTTP/") == 0) {
        start_response();
        return;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos) return;
    if (header_is(line, colon, "Content-Length")) {
        content_length_ = trim(line.substr(colon + 1));
    } else if (header_is(line, colon, "Location")) {
        location_ = trim(line.substr(colon + 1));
    }
}

bool HttpFileTransfer::headers_complete() {
    Log& log = LogManager::log();
    CURL* h = session_.handle();
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return true;  // interim answer: the real one follows

    if (status >= 300 && status <= 399 && !location_.empty()) {
        char* current = nullptr;
        curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &current);
        std::string target;
        if (current == nullptr || !server_.follow(current, location_, target)) {
            stop_ = Stop::NETWORK_ERROR;
            stop_message_ = "redirect refused: only http on the same server is followed";
            return false;
        }
        if (redirects_ >= kMaxRedirects) {
            stop_ = Stop::NETWORK_ERROR;
            stop_message_ = "too many redirects";
            return false;
        }
        ++redirects_;
        redirect_url_ = target;
        stop_ = Stop::REDIRECT;  // its body is of no interest
        return false;
    }

    if (status > 399) {
        log.puts(Log::ERR, "httpClient::get_file() HTTP-ERROR: %d", static_cast<int>(status));
        stop_ = Stop::HTTP_ERROR;
        return false;
    }
    log.puts(Log::FINE, "HttpClient::get_file() Content-Length=%s", content_length_.c_str());
    observer_.receiving(read_size(content_length_));

    std::string where;
    std::string reason;
    if (!directory_->create(name_, file_, where, reason)) {
        stop_ = Stop::FILE_ERROR;
        stop_message_ = where + ": " + reason;
        return false;
    }
    receiving_ = true;
    return true;
}

size_t HttpFileTransfer::on_body(char* data, size_t size, size_t count, void* self) {
    return guarded(self, size_t{0},
                   [=](HttpFileTransfer& t) { return t.body_data(data, size * count); });
}

size_t HttpFileTransfer::body_data(char* data, size_t length) {
    if (!receiving_) return 0;
    size_t left = length;
    while (left > 0) {
        const size_t take = std::min(left, kBlockSize - block_used_);
        std::memcpy(block_.get() + block_used_, data, take);
        block_used_ += take;
        data += take;
        left -= take;
        if (block_used_ == kBlockSize && !flush_block()) return 0;
    }
    return length;
}

int HttpFileTransfer::on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return guarded(self, 1, [](HttpFileTransfer& t) { return t.progress_check(); });
}

int HttpFileTransfer::progress_check() {
    // Also while no data arrives, so that a cancel does not wait for a block.
    if (receiving_ && observer_.cancelled()) {
        stop_ = Stop::CANCEL;
        return 1;
    }
    return 0;
}

bool HttpFileTransfer::flush_block() {
    if (observer_.cancelled()) {
        stop_ = Stop::CANCEL;
        return false;
    }
    std::string error;
    if (!file_.write(block_.get(), block_used_, error)) {
        stop_ = Stop::FILE_ERROR;
        stop_message_ = directory_->path_of(name_) + ": " + error;
        return false;
    }
    received_ += block_used_;
    block_used_ = 0;
    observer_.received(clamp_size(received_));
    return true;
}

}  // namespace tarnwick
