#include "network/http_file_transfer.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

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
    // A text of blanks alone ends here; substr would throw on a start of npos.
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// A length header's value: its decimal digits (blanks around them allowed),
// held at the 64-bit maximum; none when it holds anything else.
std::optional<std::uint64_t> read_length(const std::string& text) {
    const std::string digits = trim(text);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // The test comes before the multiplication, so nothing wraps. For "18446744073709551616"
        // the value before the last digit is 1844674407370955161, above (kMax - 6) / 10, so the
        // result is kMax, and further digits keep it there.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return value;
}

// "bytes FIRST-LAST/TOTAL" (TOTAL may be "*", unknown) of a 206 answer.
struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::optional<std::uint64_t> total;
};

std::optional<ContentRange> read_content_range(const std::string& text) {
    const std::string value = trim(text);
    if (value.compare(0, 6, "bytes ") != 0) return std::nullopt;
    const auto dash = value.find('-', 6);
    const auto slash = value.find('/', 6);
    if (dash == std::string::npos || slash == std::string::npos || dash > slash) {
        return std::nullopt;
    }
    const auto first = read_length(value.substr(6, dash - 6));
    const auto last = read_length(value.substr(dash + 1, slash - dash - 1));
    const std::string total_text = value.substr(slash + 1);
    const auto total = read_length(total_text);
    // Both ends are inclusive, so the total must be greater than last: "bytes 0-99/100" passes and
    // "bytes 0-99/99" does not. A total that is not a number is accepted only as "*".
    if (!first || !last || *last < *first || (!total && total_text != "*") ||
        (total && *total <= *last)) {
        return std::nullopt;
    }
    return ContentRange{*first, *last, total};
}

// libcurl's codes for a connection that broke off, the ones another attempt
// may mend.
bool is_broken_connection(CURLcode rc) {
    // Timeouts and the codes libcurl returns when a callback aborts fall to the default, so by
    // themselves they do not lead to another attempt.
    switch (rc) {
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_COULDNT_CONNECT:
            return true;
        default:
            return false;
    }
}

unsigned int clamp_size(std::uint64_t value) {
    // Held at the maximum instead of wrapping: with a 32-bit unsigned int, 5368709120 bytes are
    // reported as 4294967295, not as 1073741824.
    return static_cast<unsigned int>(
        std::min<std::uint64_t>(value, std::numeric_limits<unsigned int>::max()));
}

bool header_is(const std::string& line, std::size_t colon, const char* name) {
    // The lengths are compared first, because strncasecmp over colon characters alone would also
    // accept a mere beginning of the name.
    return colon == std::strlen(name) && strncasecmp(line.c_str(), name, colon) == 0;
}

}  // namespace

HttpFileTransfer::HttpFileTransfer(HttpSession& session, const HttpConnection& server,
                                   TransferObserver& observer, const Limits& limits)
    : session_(session),
      server_(server),
      observer_(observer),
      limits_(limits),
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
    // libcurl calls the progress function only while this option is 0; without it, cancel and
    // deadline would go unnoticed while no data arrives.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, on ? 0L : 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, on ? error_ : nullptr);
    // perform sets these two for each request, so they need clearing only when the handle is given
    // back.
    if (!on) {
        curl_easy_setopt(h, CURLOPT_RANGE, nullptr);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 0L);
    }
}

HttpFileTransfer::Limit HttpFileTransfer::limit_hit() const {
    if (stop_ == Stop::TOO_LARGE) return Limit::SIZE;
    if (stop_ == Stop::DEADLINE) return Limit::DEADLINE;
    return Limit::NONE;
}

bool HttpFileTransfer::past_deadline() const {
    return deadline_ && std::chrono::steady_clock::now() >= *deadline_;
}

// Any value other than TOO_LARGE gets the deadline's message, so pass only one of these two.
void HttpFileTransfer::stop_for(Stop limit) {
    stop_ = limit;
    if (limit == Stop::TOO_LARGE) {
        stop_message_ =
            "larger than " + std::to_string(limits_.max_bytes) + " bytes (set_max_download_bytes)";
    } else {
        stop_message_ = "not complete within " + std::to_string(limits_.timeout_msec) +
                        " ms (set_download_timeout_msec)";
    }
}

bool HttpFileTransfer::run(const std::string& remote, const std::string& local) {
    open_local(local);
    std::string where;
    std::string reason;
    if (directory_->ready(where, reason)) {
        fetch_guarded(remote);
    } else {
        stop_file_error(where, reason);
    }
    // The body is complete: what is left is the last, shorter block.
    if (stop_ == Stop::NONE && receiving_ && block_used_ > 0) flush_block();
    if (stop_ != Stop::NONE || !receiving_ || observer_.cancelled()) file_->discard();
    if (!report_stop()) return false;
    return store();
}

void HttpFileTransfer::open_local(const std::string& local) {
    std::string dir;
    LocalDirectory::split(local, dir, name_);
    // Opened before anything is asked of the device: nothing is fetched that
    // could not be stored, and a swap of the directory while the device
    // answers does not move the file.
    directory_ = std::make_unique<LocalDirectory>(dir.c_str());
    file_ = std::make_unique<StagedFile>(*directory_);
    if (limits_.timeout_msec > 0) {
        deadline_ =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(limits_.timeout_msec);
    }
}

void HttpFileTransfer::fetch_guarded(const std::string& remote) {
    set_handle_options(true);
    try {
        fetch(server_.url_for(remote));
    } catch (...) {
        set_handle_options(false);
        file_->discard();
        throw;
    }
    set_handle_options(false);
}

void HttpFileTransfer::stop_file_error(const std::string& where, const std::string& reason) {
    stop_ = Stop::FILE_ERROR;
    stop_message_ = where + ": " + reason;
}

bool HttpFileTransfer::report_stop() const {
    Log& log = LogManager::log();
    switch (stop_) {
        case Stop::HTTP_ERROR:
            return false;  // logged when the status arrived
        case Stop::NETWORK_ERROR:
            log.puts(Log::ERR, "httpClient::get_file() Network-ERROR: %s",
                     cut(stop_message_).c_str());
            return false;
        case Stop::TOO_LARGE:
        case Stop::DEADLINE:
            log.puts(Log::ERR, "httpClient::get_file() Limit-ERROR: %s",
                     cut(stop_message_).c_str());
            return false;
        case Stop::FILE_ERROR:
            log.puts(Log::ERR, "httpClient::get_file() Local File-ERROR: %s",
                     cut(stop_message_).c_str());
            return false;
        default:
            return true;
    }
}

bool HttpFileTransfer::store() {
    Log& log = LogManager::log();
    if (observer_.cancelled()) {
        log.puts(Log::FINE, "HttpClient::get_file() Cancel!");
        return true;
    }
    if (!receiving_) {
        // Ended without a usable response and without a transport error.
        log.puts(Log::ERR, "httpClient::get_file() Network-ERROR: %s", "no response");
        return false;
    }
    log.puts(Log::FINE, "HttpClient::get_file() LoadSizeTotal=%llu",
             static_cast<unsigned long long>(received_));
    std::string where;
    std::string reason;
    if (!file_->commit(where, reason)) {
        stop_file_error(where, reason);
        log.puts(Log::ERR, "httpClient::get_file() Local File-ERROR: %s",
                 cut(stop_message_).c_str());
        return false;
    }
    stored_ = true;
    return true;
}

void HttpFileTransfer::fetch(const std::string& url) {
    // Each attempt starts again from the original URL, not from the target of an earlier redirect.
    for (int attempt = 1;; ++attempt) {
        perform(url);
        if (stop_ == Stop::NONE && receiving_ && total_ && held() != *total_) {
            // Ended cleanly but short of the announced length (a 206 that
            // covered less): never taken as the whole file.
            stop_ = Stop::NETWORK_ERROR;
            stop_message_ = "body ended after " + std::to_string(held()) + " of " +
                            std::to_string(*total_) + " bytes";
            // Makes may_resume treat the short body like a lost connection. With 600 of 1000 bytes
            // held, the next attempt normally asks for "600-".
            last_rc_ = CURLE_PARTIAL_FILE;
        }
        // On giving up, stop_ and its message stay as the last attempt left them, and run logs
        // them.
        if (attempt >= kMaxAttempts || !may_resume(last_rc_)) return;
        LogManager::log().puts(Log::WARN,
                               "HttpClient::get_file() broken after [%llu] bytes (%s): attempt "
                               "[%d/%d]",
                               static_cast<unsigned long long>(held()), cut(stop_message_).c_str(),
                               attempt + 1, kMaxAttempts);
    }
}

// An open file shows that some attempt had an answer accepted. That is why a failed connect is
// retried after a partial body but not at the start. A refused redirect is a NETWORK_ERROR too,
// but it ends the transfer: its code is that of a callback abort and retry_wanted_ is not set.
bool HttpFileTransfer::may_resume(CURLcode rc) const {
    // Only a transfer whose answer had begun: a device that cannot be reached
    // at all is not asked again.
    return stop_ == Stop::NETWORK_ERROR && file_->is_open() &&
           (is_broken_connection(rc) || retry_wanted_) && !observer_.cancelled() &&
           !past_deadline();
}

void HttpFileTransfer::perform(std::string url) {
    CURL* h = session_.handle();
    for (;;) {
        start_response();
        stop_ = Stop::NONE;
        retry_wanted_ = false;
        // libcurl does not write a message for every failure, so text left from an earlier request
        // could be taken for this one's.
        error_[0] = '\0';
        // held() includes bytes still in the block: 65536 written and 1000 waiting give "66536-".
        // The partial block is kept between attempts, so those bytes are not fetched twice.
        range_from_ = range_refused_ ? 0 : held();
        const std::string range = std::to_string(range_from_) + "-";
        // nullptr removes a range left on the handle by an earlier request. libcurl copies the
        // string, so the local one need not outlive this round.
        curl_easy_setopt(h, CURLOPT_RANGE, range_from_ > 0 ? range.c_str() : nullptr);
        long timeout_ms = 0;  // none
        if (deadline_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *deadline_ - std::chrono::steady_clock::now());
            // libcurl reads 0 as no timeout, so a deadline that is already past becomes 1 ms
            // instead of lifting the limit.
            timeout_ms = std::max<long>(1, static_cast<long>(left.count()));
        }
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        const CURLcode rc = curl_easy_perform(h);
        last_rc_ = rc;
        // Checked before stop_, because a callback that threw may not have set it. run's catch
        // block cleans up.
        if (escaped_) std::rethrow_exception(escaped_);
        // The redirect is requested within the same attempt, so it does not use up one of the
        // kMaxAttempts.
        if (stop_ == Stop::REDIRECT) {
            url = redirect_url_;
            continue;
        }
        // If a callback stopped the transfer, rc merely reflects that abort, and the reason
        // already in stop_ must not be overwritten.
        if (stop_ == Stop::NONE && rc != CURLE_OK) {
            // libcurl's own clock may end the attempt a millisecond before
            // ours says the deadline has come.
            if (rc == CURLE_OPERATION_TIMEDOUT && deadline_ &&
                std::chrono::steady_clock::now() + std::chrono::milliseconds(50) >= *deadline_) {
                stop_for(Stop::DEADLINE);
            } else {
                stop_ = Stop::NETWORK_ERROR;
                stop_message_ = transport_failure_text(rc, error_);
            }
        }
        return;
    }
}

void HttpFileTransfer::start_response() {
    content_length_.clear();
    content_range_.clear();
    location_.clear();
    content_type_.clear();
}

// Runs work on the object registered as the callback's data pointer. abort has to be a value
// libcurl takes as failure: 0 bytes consumed for headers and body, a nonzero result for progress.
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
    // The empty line closes one response's headers. libcurl aborts when the returned count differs
    // from length, and 0 does differ, as even this line has at least one byte.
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
    } else if (header_is(line, colon, "Content-Range")) {
        content_range_ = trim(line.substr(colon + 1));
    } else if (header_is(line, colon, "Location")) {
        location_ = trim(line.substr(colon + 1));
    } else if (header_is(line, colon, "Content-Type")) {
        content_type_ = trim(line.substr(colon + 1));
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

    final_status_ = status;
    final_content_type_ = content_type_;
    final_content_length_ = content_length_;
    if (status > 399) {
        log.puts(Log::ERR, "httpClient::get_file() HTTP-ERROR: %d", static_cast<int>(status));
        stop_ = Stop::HTTP_ERROR;
        return false;
    }
    log.puts(Log::FINE, "HttpClient::get_file() Content-Length=%s", content_length_.c_str());
    return take_final_answer(status);
}

bool HttpFileTransfer::take_final_answer(long status) {
    // A part of the file, by its Content-Range; some servers send one with
    // status 200.
    if (status == 206 || !content_range_.empty()) {
        const auto range = read_content_range(content_range_);
        // A part that starts elsewhere would put bytes at the wrong offset. After asking for
        // "600-", "bytes 600-999/1000" fits, while "bytes 500-999/1000" is refused.
        if (!range || range->first != range_from_ ||
            (range->total && total_ && *range->total != *total_)) {
            // Not the part asked for, or of another file: the next attempt
            // asks for the whole file.
            range_refused_ = true;
            // The abort's code is not one of the broken connections, so this flag is what allows
            // the next attempt. On a first answer no file is open yet, and the transfer ends
            // instead.
            retry_wanted_ = true;
            stop_ = Stop::NETWORK_ERROR;
            stop_message_ = "unusable Content-Range [" + content_range_ + "]";
            return false;
        }
        // With "*" as total, the length known from an earlier answer stays in force.
        if (range->total) total_ = range->total;
    } else {
        if (held() > 0) {
            // The whole file again: it starts over.
            LogManager::log().puts(Log::WARN,
                                   "HttpClient::get_file() not resumed: starting again from 0");
            std::string where;
            std::string reason;
            if (!file_->rewind(where, reason)) {
                stop_ = Stop::FILE_ERROR;
                stop_message_ = where + ": " + reason;
                return false;
            }
            // Both counters go back together with the file; otherwise held() would count dropped
            // bytes and spoil the size limit, the length check and the next range.
            received_ = 0;
            block_used_ = 0;
        }
        // Without a readable Content-Length there is no total: fetch then skips its length check.
        total_ = read_length(content_length_);
    }
    // Refuses an announced length before any of this body is taken; body_data applies the limit to
    // what really arrives, announced or not.
    if (limits_.max_bytes > 0 && total_ && *total_ > limits_.max_bytes) {
        stop_for(Stop::TOO_LARGE);
        return false;
    }
    // An unknown length is passed as 0. The observer gets this call for each answer accepted so
    // far, so a resumed transfer makes it again.
    observer_.receiving(clamp_size(total_.value_or(0)));
    // On a later attempt the file is still open and is written further.
    if (!file_->is_open()) {
        std::string where;
        std::string reason;
        if (!file_->open(name_, where, reason)) {
            stop_ = Stop::FILE_ERROR;
            stop_message_ = where + ": " + reason;
            return false;
        }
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
    // Compares with the room left; min keeps the unsigned subtraction from wrapping. With a limit
    // of 100000 and 90000 held, 10000 bytes still fit, so a piece of 16384 is refused whole.
    if (limits_.max_bytes > 0 && length > limits_.max_bytes - std::min(limits_.max_bytes, held())) {
        stop_for(Stop::TOO_LARGE);
        return 0;
    }
    size_t left = length;
    // A piece may span blocks: with 60000 bytes in the block and 16384 arriving, 5536 fill it up,
    // it is flushed, and 10848 begin the next one.
    while (left > 0) {
        const size_t take = std::min(left, kBlockSize - block_used_);
        std::memcpy(block_.get() + block_used_, data, take);
        block_used_ += take;
        data += take;
        left -= take;
        // Only a full block is flushed here; a remainder waits for the next call, the next attempt
        // or the end of run.
        if (block_used_ == kBlockSize && !flush_block()) return 0;
    }
    return length;
}

// libcurl's four counters are ignored, as the object keeps its own; the call only serves as a
// regular chance to stop.
int HttpFileTransfer::on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return guarded(self, 1, [](HttpFileTransfer& t) { return t.progress_check(); });
}

int HttpFileTransfer::progress_check() {
    // Also while no data arrives, so that a cancel does not wait for a block,
    // nor for a device that has not begun to answer.
    if (observer_.cancelled()) {
        stop_ = Stop::CANCEL;
        return 1;
    }
    if (past_deadline()) {
        stop_for(Stop::DEADLINE);
        return 1;
    }
    return 0;
}

bool HttpFileTransfer::flush_block() {
    if (observer_.cancelled()) {
        stop_ = Stop::CANCEL;
        return false;
    }
    std::string where;
    std::string reason;
    if (!file_->write(block_.get(), block_used_, where, reason)) {
        stop_ = Stop::FILE_ERROR;
        stop_message_ = where + ": " + reason;
        return false;
    }
    // The block's bytes move from one counter to the other, so held() stays the same. This happens
    // before the observer is called, so the counts are already right if it throws; after a failed
    // write neither changes.
    received_ += block_used_;
    block_used_ = 0;
    observer_.received(clamp_size(received_));
    return true;
}

}  // namespace tarnwick
