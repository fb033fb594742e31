#include <memory>
#include <string>

#include "client/mfp_soap_client_impl.h"
#include "network/endpoint.h"
#include "tarnwick/client.h"
#include "tarnwick/log.h"
#include "tarnwick/soap_param_checker.h"

namespace tarnwick {

namespace {

const char* text_or_null(const char* text) { return text ? text : "(null)"; }

const char* bool_text(bool value) { return value ? "true" : "false"; }

// Plain http goes to the device's address; https to the host as named, so
// that the certificate's name can be checked against it.
std::string box_service_url(const ServerInfo& server) {
    Endpoint device(server.get_ssl_mode() ? Endpoint::Scheme::HTTPS : Endpoint::Scheme::HTTP,
                    server.get_host(), server.get_port(), kBoxServicePath);
    device.set_address(server.get_ip());
    return device.url();
}

}  // namespace

MfpSoapClient::MfpSoapClient() : impl_(std::make_unique<Impl>()) {}

MfpSoapClient::~MfpSoapClient() {
    // The workers use impl_ as their WorkSource, so the service has to end here in the body,
    // before the members are destroyed.
    stop_service();
    try {
        LogManager::log().puts(Log::FINE, "MfpSoapClient::~MfpSoapClient() ----- BYE -----");
    } catch (...) {
        // A destructor must not throw; the farewell line is not worth it.
    }
}

bool MfpSoapClient::set_server(const char* host, bool ssl) {
    LogManager::log().puts(Log::FINE, "MfpSoapClient::set_server(host[%s], ssl[%s])",
                           text_or_null(host), bool_text(ssl));
    // A refused host ends the call before the SSL mode and the proxy's host are touched.
    if (!impl_->server_.set_host(host)) return false;
    impl_->server_.set_ssl_mode(ssl);
    // The outcome is read later through is_need_auth_proxy and get_proxy_info.
    if (impl_->use_proxy_) impl_->proxy_info_.set_host(host, impl_->server_.get_ip());
    return true;
}

bool MfpSoapClient::set_account(bool cert, const char* user, const char* pass) {
    LogManager::log().puts(Log::FINE, "MfpSoapClient::set_account(cert[%s], user[%s] pass[****])",
                           bool_text(cert), text_or_null(user));
    // Both texts are checked before the first setter runs, so a refusal leaves the whole earlier
    // account in force.
    if (!impl_->check_param_user_account(user, pass)) return false;
    impl_->account_.set_certification_mode(cert);
    impl_->account_.set_user(user);
    impl_->account_.set_pass(pass);
    return true;
}

void MfpSoapClient::set_soap_namespace(const char* ns) {
    LogManager::log().puts(Log::FINE, "MfpSoapClient::set_soap_namespace(%s)", text_or_null(ns));
    impl_->soap_namespace_ = ns ? ns : "";
}

void MfpSoapClient::set_download_dir(const char* dir) {
    LogManager::log().puts(Log::FINE, "MfpSoapClient::set_download_dir(%s)", text_or_null(dir));
    impl_->download_dir_ = dir ? dir : "";
}

void MfpSoapClient::set_callback(Callback& cb) { impl_->callback_ = &cb; }

// The handle goes to the callback installed now; one installed later by set_callback does not
// receive it, so call set_callback first.
void MfpSoapClient::set_callback_window_handle(WindowHandle window) {
    impl_->callback_->set_windows_handle(window);
}

const ServerInfo& MfpSoapClient::get_server() const { return impl_->server_; }

const AccountInfo& MfpSoapClient::get_account() const { return impl_->account_; }

const char* MfpSoapClient::get_soap_namespace() const { return impl_->soap_namespace_.c_str(); }

const char* MfpSoapClient::get_download_dir() const { return impl_->download_dir_.c_str(); }

void MfpSoapClient::set_download_check_interval_msec(unsigned int ms) {
    // Stored before the wake-up, so that a woken worker reads the new interval and not the old
    // one.
    impl_->download_check_interval_.store(ms);
    impl_->thread_controler_.wake_workers();
}

unsigned int MfpSoapClient::get_download_check_interval_msec() const {
    return impl_->download_check_interval_.load();
}

bool MfpSoapClient::set_download_poll_schedule(DOWNLOAD_POLL_SCHEDULE schedule) {
    Log& log = LogManager::log();
    log.puts(Log::FINE, "MfpSoapClient::set_download_poll_schedule(%d)",
             static_cast<int>(schedule));
    if (schedule != DOWNLOAD_POLL_SCHEDULE_FIXED && schedule != DOWNLOAD_POLL_SCHEDULE_ADAPTIVE) {
        log.puts(Log::ERR, "Invalid parameter [%s]", "download poll schedule");
        return false;
    }
    impl_->poll_schedule_ = schedule;
    return true;
}

DOWNLOAD_POLL_SCHEDULE MfpSoapClient::get_download_poll_schedule() const {
    return impl_->poll_schedule_;
}

void MfpSoapClient::set_response_timeout_msec(unsigned int ms) { impl_->response_timeout_ = ms; }

unsigned int MfpSoapClient::get_response_timeout_msec() const { return impl_->response_timeout_; }

void MfpSoapClient::set_ca_file(const char* path) {
    LogManager::log().puts(Log::FINE, "MfpSoapClient::set_ca_file(%s)", text_or_null(path));
    impl_->tls_.ca_file = path != nullptr ? path : "";
}

const char* MfpSoapClient::get_ca_file() const { return impl_->tls_.ca_file.c_str(); }

bool MfpSoapClient::set_pinned_public_key(const char* pin) {
    Log& log = LogManager::log();
    log.puts(Log::FINE, "MfpSoapClient::set_pinned_public_key(%s)", text_or_null(pin));
    const std::string text = pin != nullptr ? pin : "";
    // Null and empty both clear the pin without a format check. A malformed text returns before
    // the assignment, so the earlier pin stays in force.
    if (!text.empty() && !is_valid_key_pin(text)) {
        log.puts(Log::ERR, "Invalid parameter [%s]", "pinned public key: not sha256//BASE64");
        return false;
    }
    impl_->tls_.pinned_public_key = text;
    return true;
}

const char* MfpSoapClient::get_pinned_public_key() const {
    return impl_->tls_.pinned_public_key.c_str();
}

bool MfpSoapClient::append_log_output(std::ostream* os) {
    return LogManager::log().append_output(os);
}

bool MfpSoapClient::remove_log_output(std::ostream* os) {
    return LogManager::log().remove_output(os);
}

void MfpSoapClient::remove_log_all_output() { LogManager::log().remove_all_output(); }

bool MfpSoapClient::Impl::check_param_user_account(const char* user, const char* pass) {
    std::string error;
    if (!SoapParamChecker::check_str_is_null(error, user, "UserName") ||
        !SoapParamChecker::check_str_is_null(error, pass, "UserPassword")) {
        LogManager::log().puts(Log::ERR, "Account invalid : %s", error.c_str());
        return false;
    }
    return true;
}

int MfpSoapClient::Impl::request_frame(const char* operation, SERVICE_ID service,
                                       const std::function<bool()>& check,
                                       const std::function<void(RequestInfo&)>& add_params,
                                       AccountParams account) {
    Log& log = LogManager::log();
    log.puts(Log::INFO, "### SOAP-API: MfpSoapClient::%s()", operation);
    if (!thread_controler_.is_run()) {
        log.puts(Log::ERR, "Service not started.");
        return -1;
    }
    if (check && !check()) return -1;

    // The address is read before the number is drawn, so that a refusal above
    // never consumes a number.
    const std::string endpoint = box_service_url(server_);
    const int req_id = request_id_.get_id();
    auto request = std::make_unique<RequestInfo>(service, req_id, endpoint.c_str());
    if (account == AccountParams::AFTER_OWN && add_params) add_params(*request);
    request->add_param("UserName", account_.get_user(), VT_BSTR);
    request->add_param("UserPassword", account_.get_pass(), VT_BSTR);
    if (account == AccountParams::FIRST && add_params) add_params(*request);

    // A SyncClient of this thread waits for this request: its results are
    // claimed before a worker can deliver any.
    waiters_.bind_pending(*request);
    queue_.push(request.release());
    return req_id;
}

void MfpSoapClient::Impl::take_settings(WorkSettings& into) const {
    into.soap_namespace = soap_namespace_;
    into.response_timeout_msec = response_timeout_;
    into.max_response_bytes = max_response_bytes_;
    into.keep_alive = keep_alive_;
    into.tls = tls_;
    into.download_dir = download_dir_;
    into.low_speed_bytes = low_speed_bytes_;
    into.low_speed_seconds = low_speed_seconds_;
    into.max_download_bytes = max_download_bytes_;
    into.download_timeout_msec = download_timeout_msec_;
    into.poll_schedule = poll_schedule_;
    into.use_proxy = use_proxy_;
    if (use_proxy_) into.proxy = proxy_info_;
    into.observer = observer_.load(std::memory_order_acquire);
}

WorkSource& work_source(MfpSoapClient& client) { return MfpSoapClientAccess::impl(client); }

int MfpSoapClient::service_user_get_list() {
    return impl_->request_frame(
        "service_user_get_list", SERVICE_ID_USER_GET_LIST,
        [this] { return impl_->check_param_service_user_get_list(); }, nullptr);
}

}  // namespace tarnwick
