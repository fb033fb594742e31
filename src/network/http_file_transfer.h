#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "network/transfer_observer.h"
#include "platform/local_directory.h"
#include "platform/local_file.h"

namespace tarnwick {

class HttpConnection;
class HttpSession;

// One GET of a device path on a session into a local file, with its log
// lines. The body is cut into blocks of 65,536 bytes (the last one may be
// shorter), whatever sizes the socket delivers; each block is written to the
// file and then announced with one progress notice, so the file always holds
// exactly what the notices reported. The request's cancel flag is read before
// each block is written and while the transfer waits for data; a cancelled
// block is dropped and the transfer stops. The local file is created only once
// a response with a status up to 399 has arrived, inside the local path's
// directory as it was when the transfer began (opened before the request is
// sent), and never through a link planted at its name. Redirects are followed only
// on the same server over plain http. Runs on the calling thread; the
// observer is called on it, synchronously.
class HttpFileTransfer {
  public:
    static constexpr std::size_t kBlockSize = 0x10000;
    static constexpr int kMaxRedirects = 5;

    HttpFileTransfer(HttpSession& session, const HttpConnection& server,
                     TransferObserver& observer);
    ~HttpFileTransfer();
    HttpFileTransfer(const HttpFileTransfer&) = delete;
    HttpFileTransfer& operator=(const HttpFileTransfer&) = delete;

    // True when the body was received whole, or the request was cancelled;
    // false after an HTTP status above 399, a network failure or a local file
    // failure. A file once created stays, with the blocks written before the
    // end. What the observer throws, and std::bad_alloc, end the
    // transfer and pass to the caller.
    bool run(const std::string& remote, const std::string& local);

    // After run returned false: whether the local file failed (and not the
    // server or the network), and the message: the local path and the
    // system's reason.
    bool is_local_file_error() const { return stop_ == Stop::FILE_ERROR; }
    const std::string& get_error() const { return stop_message_; }

  private:
    enum class Stop { NONE, REDIRECT, CANCEL, HTTP_ERROR, NETWORK_ERROR, FILE_ERROR };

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
    // Writes and announces the block held; false stops the transfer.
    bool flush_block();
    void perform(std::string url);
    void set_handle_options(bool on);

    HttpSession& session_;
    const HttpConnection& server_;
    TransferObserver& observer_;

    std::unique_ptr<LocalDirectory> directory_;
    std::string name_;  // the file's name inside directory_
    LocalFile file_;
    bool receiving_ = false;  // a final response arrived and the file is open
    std::unique_ptr<char[]> block_;
    std::size_t block_used_ = 0;
    std::uint64_t received_ = 0;

    // The response being read.
    std::string content_length_;
    std::string location_;

    Stop stop_ = Stop::NONE;
    std::string stop_message_;
    std::string redirect_url_;
    int redirects_ = 0;
    char error_[CURL_ERROR_SIZE] = {};
    std::exception_ptr escaped_;  // caught in a callback, thrown after perform
};

}  // namespace tarnwick
