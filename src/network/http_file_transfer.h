#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "network/transfer_observer.h"
#include "platform/local_directory.h"
#include "platform/staged_file.h"

namespace tarnwick {

class HttpConnection;
class HttpSession;

// Bounds of one file transfer, all its attempts together; 0 means none.
struct TransferLimits {
    std::uint64_t max_bytes = 0;    // the body may not be longer
    unsigned int timeout_msec = 0;  // the whole transfer's deadline
};

// One GET of a device path on a session into a local file, with its log
// lines. The body is cut into blocks of 65,536 bytes (the last one may be
// shorter), whatever sizes the socket delivers; each block is written to the
// file and then announced with one progress notice. The request's cancel flag
// is read before each block is written and while the transfer waits for data;
// a cancelled block is dropped and the transfer stops.
//
// The file is written under a temporary name inside the local path's
// directory as it was when the transfer began (opened before the request is
// sent) and renamed to the local name only once the body is complete: a
// transfer that fails or is cancelled leaves no file of its own and an
// earlier file of the local name as it was. A name holding a link or other
// planted entry is refused.
//
// A connection lost during the body is taken up again, within the same
// transfer and at most kMaxAttempts times in all, with a "Range: bytes=N-"
// request; an answer of 206 whose Content-Range starts at N continues the
// file, a 200 starts it again from nothing. A body shorter than its announced
// length (Content-Length, or the total of Content-Range) is never taken as
// complete. Redirects are followed only on the same server over plain http.
// Runs on the calling thread; the observer is called on it, synchronously.
class HttpFileTransfer {
  public:
    static constexpr std::size_t kBlockSize = 0x10000;
    static constexpr int kMaxRedirects = 5;
    static constexpr int kMaxAttempts = 5;

    using Limits = TransferLimits;
    // Which bound ended a transfer.
    enum class Limit { NONE, SIZE, DEADLINE };

    HttpFileTransfer(HttpSession& session, const HttpConnection& server, TransferObserver& observer,
                     const Limits& limits = Limits{});
    ~HttpFileTransfer();
    HttpFileTransfer(const HttpFileTransfer&) = delete;
    HttpFileTransfer& operator=(const HttpFileTransfer&) = delete;

    // True when the body was received whole and the file put in place, or
    // the request was cancelled (no file then); false after an HTTP status
    // above 399, a network failure, a limit or a local file failure. What the
    // observer throws, and std::bad_alloc, end the transfer and pass to the
    // caller; the temporary file is removed then too.
    bool run(const std::string& remote, const std::string& local);

    // After run: whether the file now stands under the local name.
    bool is_stored() const { return stored_; }
    // After run returned false: whether the local file failed (and not the
    // server or the network), which limit ended it, and the message (the
    // local path and the system's reason, or the limit and its setting).
    bool is_local_file_error() const { return stop_ == Stop::FILE_ERROR; }
    Limit limit_hit() const;
    const std::string& get_error() const { return stop_message_; }
    // After run: the last final answer's status and headers (0 and "" when
    // none came; a redirect is not final), and the body's bytes received.
    long final_status() const { return final_status_; }
    const std::string& final_content_type() const { return final_content_type_; }
    const std::string& final_content_length() const { return final_content_length_; }
    std::uint64_t received_bytes() const { return received_; }

  private:
    enum class Stop {
        NONE,
        REDIRECT,
        CANCEL,
        HTTP_ERROR,
        NETWORK_ERROR,
        FILE_ERROR,
        TOO_LARGE,
        DEADLINE
    };

    // libcurl's callbacks. An exception must not cross libcurl's C frames:
    // each one is caught there, aborts the transfer, and is thrown again
    // once curl_easy_perform has returned.
    static size_t on_header(char* data, size_t size, size_t count, void* self);
    static size_t on_body(char* data, size_t size, size_t count, void* self);
    static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    template <typename Result, typename Work>
    static Result guarded(void* self, Result abort, Work work);
    size_t header_data(char* data, size_t length);
    size_t body_data(char* data, size_t length);
    int progress_check();

    void start_response();
    void take_header(const std::string& line);
    // End of one response's headers; false stops the transfer (stop_ says why).
    bool headers_complete();
    // A final answer's body is about to come: where it starts in the file.
    bool take_final_answer(long status);
    // Writes and announces the block held; false stops the transfer.
    bool flush_block();
    // The steps of run: the local directory and the staged file opened and
    // the deadline set; the attempts, with the handle's options set around
    // them; the log line of a transfer that stopped (false); the file put in
    // place, or why not.
    void open_local(const std::string& local);
    void fetch_guarded(const std::string& remote);
    void stop_file_error(const std::string& where, const std::string& reason);
    bool report_stop() const;
    bool store();
    // Every attempt of the transfer, until it completes or may not go on.
    void fetch(const std::string& url);
    // One attempt: a GET (with a Range from the bytes held, when any),
    // following redirects.
    void perform(std::string url);
    // Whether the attempt just made broke off in a way that another may mend.
    bool may_resume(CURLcode rc) const;
    void set_handle_options(bool on);
    // The bytes of the body held so far, written or in the block.
    std::uint64_t held() const { return received_ + block_used_; }
    bool past_deadline() const;
    // Ends the transfer for a limit, with its message.
    void stop_for(Stop limit);

    HttpSession& session_;
    const HttpConnection& server_;
    TransferObserver& observer_;
    const Limits limits_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;

    std::unique_ptr<LocalDirectory> directory_;
    std::unique_ptr<StagedFile> file_;
    std::string name_;        // the file's name inside directory_
    bool receiving_ = false;  // a final response arrived and the file is open
    bool stored_ = false;
    std::unique_ptr<char[]> block_;
    std::size_t block_used_ = 0;
    std::uint64_t received_ = 0;          // bytes written to the file
    std::optional<std::uint64_t> total_;  // the whole body's announced length
    std::uint64_t range_from_ = 0;        // the Range this attempt asked for
    bool range_refused_ = false;          // a 206 that did not fit: ask no more
    bool retry_wanted_ = false;           // this attempt's answer was of no use
    CURLcode last_rc_ = CURLE_OK;

    // The response being read.
    std::string content_length_;
    std::string content_range_;
    std::string location_;
    std::string content_type_;
    long final_status_ = 0;
    std::string final_content_type_;
    std::string final_content_length_;

    Stop stop_ = Stop::NONE;
    std::string stop_message_;
    std::string redirect_url_;
    int redirects_ = 0;
    char error_[CURL_ERROR_SIZE] = {};
    std::exception_ptr escaped_;  // caught in a callback, thrown after perform
};

}  // namespace tarnwick
