#include <optional>
#include <string>

#include "network/curl_route.h"
#include "network/endpoint.h"
#include "network/http_connection.h"
#include "network/http_file_transfer.h"
#include "network/http_session.h"
#include "network/system_network_source.h"
#include "network/tls_settings.h"
#include "network/transfer_observer.h"
#include "tarnwick/log.h"
#include "tarnwick/network.h"
#include "tarnwick/request.h"
#include "tarnwick/result.h"

namespace tarnwick {

namespace {

const char* text_or_null(const char* text) { return text != nullptr ? text : "(null)"; }

// The proxy the system setting names, split as ProxyInfo splits it.
void apply_system_proxy(CURL* handle) {
    std::optional<std::string> text;
    int error = 0;
    if (!SystemNetworkSource::create_default()->proxy_text(text, error) || !text || text->empty()) {
        apply_direct(handle);
        return;
    }
    std::string host;
    std::string port;
    split_proxy_setting(*text, host, port);
    apply_proxy(handle, host, port);
}

// The caller's progress notice, filled and delivered through its callback,
// and its request's cancel flag.
class ProgressNotices : public TransferObserver {
  public:
    ProgressNotices(Callback& callback, ResultInfo_DownloadProgress& progress,
                    const RequestInfo& request)
        : callback_(callback), progress_(progress), request_(request) {}

    void receiving(unsigned int total) override {
        progress_.set_download_status(DAWNLOAD_STATUS_RECEIVING);
        progress_.set_total_size(total);
    }
    void received(unsigned int received) override {
        progress_.set_progress_size(received);
        callback_(progress_);
    }
    bool cancelled() const override { return request_.is_cancel(); }

  private:
    Callback& callback_;
    ResultInfo_DownloadProgress& progress_;
    const RequestInfo& request_;
};

// What a transfer's observer learns of it, as far as the transfer knows.
FileTransferRecord transfer_record(const char* remote, const HttpFileTransfer& transfer, bool ok) {
    FileTransferRecord record;
    record.path = remote != nullptr ? remote : "";
    record.http_status = transfer.final_status();
    record.content_type = transfer.final_content_type();
    record.content_length = transfer.final_content_length();
    record.size = transfer.received_bytes();
    record.stored = transfer.is_stored();
    if (!ok) {
        record.error = transfer.get_error();
        if (record.error.empty())
            record.error = "HTTP status " + std::to_string(record.http_status);
    }
    return record;
}

}  // namespace

struct TARNWICK_HIDDEN HttpClient::Impl {
    Impl(bool use_proxy, const ProxyInfo* proxy) : use_proxy(use_proxy), proxy(proxy) {}

    std::string server;
    std::unique_ptr<HttpSession> session;
    std::unique_ptr<HttpConnection> connection;
    bool use_proxy;
    const ProxyInfo* proxy;
    std::string local_file_error;
    unsigned int low_speed_bytes = DEFAULT_LOW_SPEED_BYTES;
    unsigned int low_speed_seconds = DEFAULT_LOW_SPEED_SECONDS;
    HttpFileTransfer::Limits limits{DEFAULT_MAX_DOWNLOAD_BYTES, DEFAULT_DOWNLOAD_TIMEOUT_MSEC};
    LIMIT limit_hit = LIMIT_NONE;
    std::string limit_error;
    bool file_stored = false;
    bool https = false;
    TlsSettings tls;
    FileTransferRecord last_transfer;
};

HttpClient::HttpClient(bool use_proxy, const ProxyInfo* proxy)
    : impl_(std::make_unique<Impl>(use_proxy, proxy)) {}

HttpClient::~HttpClient() {
    if (is_connect()) close();
}

bool HttpClient::connect(const char* server) {
    Log& log = LogManager::log();
    log.puts(Log::FINE, "HttpClient::connect(server[%s])", text_or_null(server));
    if (is_connect()) close();
    impl_->server = server != nullptr ? server : "";

    impl_->session = HttpSession::open();
    if (!impl_->session) {
        log.puts(Log::ERR, "HttpClient::connect() %s", "cannot create an HTTP session");
        close();
        return false;
    }
    CURL* handle = impl_->session->handle();
    if (!impl_->use_proxy) {
        apply_direct(handle);
    } else if (impl_->proxy != nullptr) {
        apply_route(handle, impl_->proxy);
    } else {
        apply_system_proxy(handle);
    }
    apply_tls(handle, impl_->https, impl_->tls);

    auto connection = std::make_unique<HttpConnection>();
    std::string error;
    if (!HttpConnection::parse(impl_->server, *connection, error)) {
        log.puts(Log::ERR, "HttpClient::connect() %s", error.substr(0, 255).c_str());
        close();
        return false;
    }
    connection->set_https(impl_->https);
    impl_->connection = std::move(connection);
    return is_connect();
}

void HttpClient::set_https(bool https, const char* ca_file, const char* pinned_public_key) {
    impl_->https = https;
    impl_->tls.ca_file = ca_file != nullptr ? ca_file : "";
    impl_->tls.pinned_public_key = pinned_public_key != nullptr ? pinned_public_key : "";
}

void HttpClient::set_low_speed_limit(unsigned int bytes_per_second, unsigned int seconds) {
    impl_->low_speed_bytes = bytes_per_second;
    impl_->low_speed_seconds = seconds;
}

void HttpClient::set_max_download_bytes(std::uint64_t max_bytes) {
    impl_->limits.max_bytes = max_bytes;
}

void HttpClient::set_download_timeout_msec(unsigned int timeout_msec) {
    impl_->limits.timeout_msec = timeout_msec;
}

HttpClient::LIMIT HttpClient::get_limit_hit() const { return impl_->limit_hit; }

const char* HttpClient::get_limit_error() const { return impl_->limit_error.c_str(); }

bool HttpClient::is_file_stored() const { return impl_->file_stored; }

const char* HttpClient::get_local_file_error() const { return impl_->local_file_error.c_str(); }

const FileTransferRecord& HttpClient::get_last_transfer() const { return impl_->last_transfer; }

bool HttpClient::is_connect() const {
    return impl_->session != nullptr && impl_->connection != nullptr;
}

void HttpClient::close() {
    LogManager::log().puts(Log::FINE, "HttpClient::close()");
    impl_->connection.reset();
    impl_->session.reset();
}

bool HttpClient::get_file(const char* remote, const char* local, Callback& callback,
                          ResultInfo_DownloadProgress& progress, const RequestInfo& request) {
    Log& log = LogManager::log();
    log.puts(Log::FINE, "HttpClient::get_file(remote[%s] local[%s])", text_or_null(remote),
             text_or_null(local));
    if (!is_connect()) {
        log.puts(Log::ERR, "HttpClient::get_file() not connect");
        return false;
    }
    impl_->local_file_error.clear();
    impl_->limit_hit = LIMIT_NONE;
    impl_->limit_error.clear();
    impl_->file_stored = false;
    impl_->session->set_low_speed(impl_->low_speed_bytes, impl_->low_speed_seconds);
    bool ok = false;
    {
        ProgressNotices notices(callback, progress, request);
        HttpFileTransfer transfer(*impl_->session, *impl_->connection, notices, impl_->limits);
        ok = transfer.run(remote != nullptr ? remote : "", local != nullptr ? local : "");
        impl_->file_stored = transfer.is_stored();
        impl_->last_transfer = transfer_record(remote, transfer, ok);
        if (!ok && transfer.is_local_file_error()) impl_->local_file_error = transfer.get_error();
        if (!ok && transfer.limit_hit() != HttpFileTransfer::Limit::NONE) {
            impl_->limit_hit =
                transfer.limit_hit() == HttpFileTransfer::Limit::SIZE ? LIMIT_SIZE : LIMIT_DEADLINE;
            impl_->limit_error = transfer.get_error();
        }
    }
    log.puts(Log::FINE, "HttpClient::get_file() %s", ok ? "OK" : "NG");
    return ok;
}

}  // namespace tarnwick
