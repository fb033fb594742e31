#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "execution/result_waiters.h"
#include "execution/work_source.h"
#include "network/tls_settings.h"
#include "tarnwick/client.h"
#include "tarnwick/execution.h"
#include "tarnwick/network.h"
#include "tarnwick/record.h"
#include "tarnwick/request.h"
#include "tarnwick/result.h"

namespace tarnwick {

// The client's state, its request frame and its argument checks; the workers
// reach it as their WorkSource. Hidden: a class nested in an exported one is
// exported with it unless it says otherwise.
struct TARNWICK_HIDDEN MfpSoapClient::Impl final : WorkSource {
    Impl() : callback_(&default_callback_) {}

    // Where the operation's own parameters go relative to UserName and
    // UserPassword.
    enum class AccountParams { FIRST, AFTER_OWN };

    // The request frame every service_* operation follows: logs the entry
    // line "### SOAP-API: MfpSoapClient::<operation>()", refuses when the
    // service is stopped, runs check (which logs its own failure line),
    // creates the request with the next number and the server_'s address,
    // adds UserName and UserPassword and the operation's own parameters
    // (add_params may be empty), queues it and returns its number; -1 when
    // refused, without consuming a number.
    int request_frame(const char* operation, SERVICE_ID service, const std::function<bool()>& check,
                      const std::function<void(RequestInfo&)>& add_params,
                      AccountParams account = AccountParams::FIRST);

    // The parameters copy and move share.
    static void add_doc_transfer_params(RequestInfo& request, const BoxHandle& src,
                                        const BoxHandle& dst, bool overwrite, const char* src_name,
                                        const char* dst_name);

    // --- argument checks, one per operation: false after one ERR line
    // "Invalid parameter [%s]".
    bool check_param_user_account(const char* user, const char* pass);
    bool check_param_service_user_get_list() { return true; }
    bool check_param_service_box_get_list(BOX_TYPE kind);
    bool check_param_service_box_get_info(const BoxHandle& box);
    bool check_param_service_box_create(const BoxInfo& box);
    bool check_param_service_box_get_min_no(BOX_TYPE kind);
    bool check_param_service_box_modify(const BoxHandle& box, const BoxInfo& info);
    bool check_param_service_box_remove(const std::vector<BoxHandle>* boxes);
    bool check_param_service_doc_get_list(const BoxHandle* box);
    bool check_param_service_doc_get_info(const BoxHandle& box, const char* name);
    bool check_param_service_doc_modify(const BoxHandle& box, const char* old_name,
                                        const char* new_name);
    bool check_param_service_doc_copy(const BoxHandle& src, const BoxHandle& dst, bool overwrite,
                                      const char* src_name, const char* dst_name);
    bool check_param_service_doc_move(const BoxHandle& src, const BoxHandle& dst, bool overwrite,
                                      const char* src_name, const char* dst_name);
    bool check_param_service_doc_remove(const BoxHandle& box,
                                        const std::vector<std::string>* names);
    bool check_param_service_doc_remove_all(const BoxHandle& box);
    bool check_param_service_doc_download(const BoxHandle& box, int image_type, const char* name,
                                          unsigned int page);
    bool check_param_service_doc_get_preview(const BoxHandle& box, const char* name,
                                             unsigned int page);
    bool check_param_service_doc_get_thumbnail(const BoxHandle& box,
                                               const std::vector<std::string>* names);

    // --- WorkSource
    Event& queue_event() override { return queue_.get_queue_event(); }
    bool has_request() const override { return queue_.has_request(); }
    void set_worker_spinning(bool spinning) override { queue_.set_worker_spinning(spinning); }
    std::unique_ptr<RequestInfo> pop_request() override {
        return std::unique_ptr<RequestInfo>(queue_.pop());
    }
    Callback& callback() override { return *callback_; }
    bool is_default_callback(const Callback& cb) const override {
        return &cb == &default_callback_;
    }
    void take_settings(WorkSettings& into) const override;
    unsigned int download_check_interval_msec() const override {
        return download_check_interval_.load();
    }
    bool first_unreceived_result() override { return !warned_unreceived_.exchange(true); }
    ResultWaiters& waiters() override { return waiters_; }

    Callback default_callback_;
    AccountInfo account_;
    ServerInfo server_;
    ProxyInfo proxy_info_;
    bool use_proxy_ = false;
    Callback* callback_;  // not owned; the default one until set_callback
    RequestID request_id_;
    RequestQueue queue_;
    // Outlives the workers, which hand results to it.
    ResultWaiters waiters_;
    ThreadControler thread_controler_;
    std::string soap_namespace_;
    std::string download_dir_;
    std::atomic<unsigned int> download_check_interval_{DEFAULT_DOWNLOAD_CHECK_INTERVAL_MSEC};
    DOWNLOAD_POLL_SCHEDULE poll_schedule_ = DOWNLOAD_POLL_SCHEDULE_FIXED;
    unsigned int response_timeout_ = DEFAULT_RESPONSE_TIMEOUT_MSEC;
    std::atomic<unsigned int> stop_wait_msec_{SoapThread::STOP_WAIT_MSEC};
    std::size_t max_response_bytes_ = DEFAULT_MAX_RESPONSE_BYTES;
    bool keep_alive_ = false;
    TlsSettings tls_;
    unsigned int low_speed_bytes_ = HttpClient::DEFAULT_LOW_SPEED_BYTES;
    unsigned int low_speed_seconds_ = HttpClient::DEFAULT_LOW_SPEED_SECONDS;
    std::uint64_t max_download_bytes_ = HttpClient::DEFAULT_MAX_DOWNLOAD_BYTES;
    unsigned int download_timeout_msec_ = HttpClient::DEFAULT_DOWNLOAD_TIMEOUT_MSEC;
    std::atomic<bool> warned_unreceived_{false};
    std::atomic<ExchangeObserver*> observer_{nullptr};
};

// The library's way to a client's implementation (tests use it too).
struct MfpSoapClientAccess {
    using Impl = MfpSoapClient::Impl;
    static Impl& impl(MfpSoapClient& client) { return *client.impl_; }
};

}  // namespace tarnwick
