#include <optional>
#include <string>

#include "network/curl_route.h"
#include "network/host_port.h"
#include "network/http_connection.h"
#include "network/http_file_transfer.h"
#include "network/http_session.h"
#include "network/system_network_source.h"
#include "tarnwick/log.h"
#include "tarnwick/network.h"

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

}  // namespace

HttpClient::HttpClient(bool use_proxy, const ProxyInfo* proxy)
    : use_proxy_(use_proxy), proxy_(proxy) {}

HttpClient::~HttpClient() {
    if (is_connect()) close();
}

bool HttpClient::connect(const char* server) {
    Log& log = LogManager::log();
    log.puts(Log::FINE, "HttpClient::connect(server[%s])", text_or_null(server));
    if (is_connect()) close();
    server_ = server != nullptr ? server : "";

    session_ = HttpSession::open();
    if (!session_) {
        log.puts(Log::ERR, "HttpClient::connect() %s", "cannot create an HTTP session");
        close();
        return false;
    }
    CURL* handle = session_->handle();
    if (!use_proxy_) {
        apply_direct(handle);
    } else if (proxy_ != nullptr) {
        apply_route(handle, proxy_);
    } else {
        apply_system_proxy(handle);
    }

    auto connection = std::make_unique<HttpConnection>();
    std::string error;
    if (!HttpConnection::parse(server_, *connection, error)) {
        log.puts(Log::ERR, "HttpClient::connect() %s", error.substr(0, 255).c_str());
        close();
        return false;
    }
    connection_ = std::move(connection);
    return is_connect();
}

void HttpClient::set_low_speed_limit(unsigned int bytes_per_second, unsigned int seconds) {
    low_speed_bytes_ = bytes_per_second;
    low_speed_seconds_ = seconds;
}

bool HttpClient::is_connect() const { return session_ != nullptr && connection_ != nullptr; }

void HttpClient::close() {
    LogManager::log().puts(Log::FINE, "HttpClient::close()");
    connection_.reset();
    session_.reset();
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
    local_file_error_.clear();
    session_->set_low_speed(low_speed_bytes_, low_speed_seconds_);
    bool ok = false;
    {
        HttpFileTransfer transfer(*session_, *connection_, callback, progress, request);
        ok = transfer.run(remote != nullptr ? remote : "", local != nullptr ? local : "");
        if (!ok && transfer.is_local_file_error()) local_file_error_ = transfer.get_error();
    }
    log.puts(Log::FINE, "HttpClient::get_file() %s", ok ? "OK" : "NG");
    return ok;
}

}  // namespace tarnwick
