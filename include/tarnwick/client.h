#pragma once

// The client facade: configuration, the service operations and the worker
// control. An application creates one MfpSoapClient, names the device, sets
// the account, the SOAP namespace and a result window or callback, starts the
// service and calls service_* operations; each returns a request number at
// once (or -1 when refused) and its result arrives later through the callback,
// on a worker thread. SyncClient (at the end) is the simplest way in: it makes
// a request and returns its final result on the calling thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tarnwick/exchange_observer.h"
#include "tarnwick/export.h"
#include "tarnwick/network.h"
#include "tarnwick/record.h"
#include "tarnwick/request.h"
#include "tarnwick/result.h"

namespace tarnwick {

// The device's server: host text, address text (IPv4, or IPv6 for an IPv6
// literal or a name without an IPv4 address), optional port, SSL flag.
// A value type; getters never return null.
class TARNWICK_API ServerInfo {
  public:
    ServerInfo() = default;
    ServerInfo(const ServerInfo&) = default;
    ServerInfo& operator=(const ServerInfo&) = default;

    // True: requests and file downloads go over https, to the host as named
    // (so that the certificate's name can be checked); see
    // MfpSoapClient::set_ca_file. False: plain http to the address.
    bool get_ssl_mode() const { return ssl_; }
    void set_ssl_mode(bool ssl) { ssl_ = ssl; }

    // The host as accepted by set_host, without a port; "" until one is set.
    const char* get_host() const { return host_.c_str(); }
    // The IPv4 address in dotted text (a digits-and-dots host as given), or
    // the IPv6 address without brackets.
    const char* get_ip() const { return ip_.c_str(); }
    // The port given with the host, 0 when none was (the device's default).
    unsigned int get_port() const { return port_; }
    // The address as the endpoint needs it: get_ip() (an IPv6 address in
    // brackets), followed by ":port" when a port was given.
    std::string get_ip_with_port() const;

    // Accepts "host", "a.b.c.d", "host:port" and "a.b.c.d:port" (port 1 to
    // 65535), and IPv6 addresses as "[v6]", "[v6]:port" or a bare "v6"
    // (without a port). Empties the host first. A text of digits and dots
    // and an IPv6 address are taken as the address without a lookup; any
    // other host is resolved on the calling thread to its first IPv4
    // address, or its first IPv6 address when it has no IPv4 one. On failure
    // (null, empty, bad host or port, unknown host) returns false; the host
    // stays empty and the address and port keep their previous values.
    bool set_host(const char* text);

    // True when the text holds a character other than a dot or a digit.
    static bool is_hostname(const char* text);
    // True when a host is set.
    bool is_valid() const { return !host_.empty(); }

  private:
    bool ssl_ = false;
    std::string host_;
    std::string ip_;
    unsigned int port_ = 0;
};

// The user account the device checks when it requires login. A value type.
class TARNWICK_API AccountInfo {
  public:
    // Null texts are stored as empty texts.
    AccountInfo(bool certification = false, const char* user = nullptr, const char* pass = nullptr);
    AccountInfo(const AccountInfo&) = default;
    AccountInfo& operator=(const AccountInfo&) = default;

    bool get_certification_mode() const { return certification_; }
    void set_certification_mode(bool certification) { certification_ = certification; }
    void set_user(const char* user);
    void set_pass(const char* pass);
    // The stored texts while the certification mode is on, otherwise "": a
    // request then carries empty UserName and UserPassword values.
    const char* get_user() const;
    const char* get_pass() const;
    // True when user and password are both non-empty.
    bool is_valid() const { return !user_.empty() && !pass_.empty(); }

  private:
    bool certification_;
    std::string user_;
    std::string pass_;
};

// When a download job polls the device for its status
// (MfpSoapClient::set_download_poll_schedule).
enum DOWNLOAD_POLL_SCHEDULE : std::int32_t {
    // One check interval after the job started and after each "running"
    // answer.
    DOWNLOAD_POLL_SCHEDULE_FIXED = 0,
    // At once after the start, then at growing intervals (2, 4, 8 ... ms) up
    // to the check interval; once the worker has seen how long the device
    // takes to prepare a file, the next job waits that long (at most one
    // interval) before its first poll.
    DOWNLOAD_POLL_SCHEDULE_ADAPTIVE = 1,
};

// The client. All public operations run on the application's thread and take
// no lock of their own; results are delivered on worker threads. The
// namespace, download directory, response time limit and callback are read by
// the workers without a lock: change them only while no request runs.
class TARNWICK_API MfpSoapClient {
  public:
    static constexpr unsigned int DEFAULT_DOWNLOAD_CHECK_INTERVAL_MSEC = 3000;
    static constexpr unsigned int DEFAULT_RESPONSE_TIMEOUT_MSEC = 30000;
    static constexpr std::size_t DEFAULT_MAX_RESPONSE_BYTES = 64u * 1024 * 1024;

    // Throws std::system_error when the request queue's event cannot be made
    // (the process is out of file descriptors) and std::bad_alloc when memory
    // runs out; nothing else.
    MfpSoapClient();
    // Stops the service (workers first), then logs its farewell line.
    virtual ~MfpSoapClient();
    MfpSoapClient(const MfpSoapClient&) = delete;
    MfpSoapClient& operator=(const MfpSoapClient&) = delete;

    // --- configuration
    // Names the device (see ServerInfo::set_host); false leaves the SSL flag.
    // With the proxy option on, also decides the route to it and probes the
    // proxy (see ProxyInfo::set_host), which may take a few seconds.
    bool set_server(const char* host, bool ssl);
    const ServerInfo& get_server() const;
    // False, keeping the previous account, when user or password is null.
    bool set_account(bool cert, const char* user, const char* pass);
    const AccountInfo& get_account() const;
    void set_soap_namespace(const char* ns);
    const char* get_soap_namespace() const;
    void set_download_dir(const char* dir);
    const char* get_download_dir() const;
    // The client keeps a reference: cb must outlive every request it runs.
    void set_callback(Callback& cb);
    // Sets the window of the current callback.
    void set_callback_window_handle(WindowHandle window);
    bool append_log_output(std::ostream* os);
    bool remove_log_output(std::ostream* os);
    void remove_log_all_output();
    // How long a download job waits before each poll of the device. Unlike
    // the other settings it may be changed while a job waits, from any
    // thread; a job that waits reads it again at once and polls when the new
    // interval since its last poll has passed.
    void set_download_check_interval_msec(unsigned int ms);
    unsigned int get_download_check_interval_msec() const;
    // How a download job schedules its status polls; FIXED by default. Read
    // by the worker when a request starts. False, keeping the previous one,
    // for a value outside the enumeration.
    bool set_download_poll_schedule(DOWNLOAD_POLL_SCHEDULE schedule);
    DOWNLOAD_POLL_SCHEDULE get_download_poll_schedule() const;
    // How long one exchange may take, connection and answer included, before
    // it ends with RESULT_CODE_TIMEOUT. 0 means no limit.
    void set_response_timeout_msec(unsigned int ms);
    unsigned int get_response_timeout_msec() const;

    // --- SOAP answers and connections (taken by the worker with each request)
    // Largest SOAP answer read, in bytes. A device that sends more is cut off
    // as soon as the limit is passed, and the request ends with
    // RESULT_CODE_CLIENT_ERROR and an error message that names this setting;
    // no more than the limit is held. Default 64 MiB; 0 means no limit.
    void set_max_response_bytes(std::size_t bytes);
    std::size_t get_max_response_bytes() const;
    // Keeps the worker's connection to the device open between requests.
    // Off by default: the device's rule is one connection per request. A new
    // connection is opened after any error, when the device closed it, and
    // whenever the server, the route or the https checks (CA file, pinned
    // key) changed. A request is sent again, once,
    // on a new connection only when none of it was sent on the kept one.
    void set_keep_alive(bool enable);
    bool is_keep_alive() const;

    // --- https (set_server with ssl true). Read by the worker when a request
    // starts. By default the device's certificate must chain to the system's
    // store and name the host. A failure to trust it ends the request with
    // RESULT_CODE_CLIENT_ERROR and an error message beginning "TLS: ".
    // A CA certificate file (PEM) to trust instead of the store; null or ""
    // goes back to the store.
    void set_ca_file(const char* path);
    const char* get_ca_file() const;
    // Pins the device's public key, "sha256//BASE64" (the SHA-256 of its DER
    // form; several joined by ';'): the device must present that key, and its
    // certificate may then be self-signed. False, keeping the previous pin,
    // for any other text; null or "" removes the pin.
    bool set_pinned_public_key(const char* pin);
    const char* get_pinned_public_key() const;

    // --- download low-speed rule
    // A file transfer (download, preview) ends with its error, no file left,
    // when it averages fewer than bytes_per_second over seconds, so
    // that a device dripping a file cannot hold the job for ever. Default:
    // 1024 bytes per second over 30 seconds. Either one 0 switches the rule
    // off. Read by the worker when a request starts.
    void set_download_low_speed_limit(unsigned int bytes_per_second, unsigned int seconds);
    unsigned int get_download_low_speed_bytes() const;
    unsigned int get_download_low_speed_seconds() const;

    // --- download bounds (read by the worker when a request starts)
    // A file transfer (download, preview) whose body is longer than this, as
    // announced or as received, ends at once with RESULT_CODE_CLIENT_ERROR and
    // a message naming this setting; no file is left. Default 4 GiB
    // (HttpClient::DEFAULT_MAX_DOWNLOAD_BYTES); 0 means no limit.
    void set_max_download_bytes(std::uint64_t bytes);
    std::uint64_t get_max_download_bytes() const;
    // The deadline of a file transfer, all its resumed attempts together,
    // besides the low-speed rule: one not complete within ms of its start
    // ends with RESULT_CODE_TIMEOUT and a message naming this setting; no file
    // is left. Default 15 minutes (HttpClient::DEFAULT_DOWNLOAD_TIMEOUT_MSEC);
    // 0 means none.
    void set_download_timeout_msec(unsigned int ms);
    unsigned int get_download_timeout_msec() const;

    // The observer shown every exchange with the device from the next request
    // on (see exchange_observer.h for its thread and lifetime); null: none.
    void set_exchange_observer(ExchangeObserver* observer);
    ExchangeObserver* get_exchange_observer() const;

    // --- system proxy
    // Switches the use of the system's HTTP proxy on or off. The route is
    // decided by the next set_server, not here.
    void set_proxy_option(bool enable);
    bool is_enable_proxy() const;
    // False while the option is off; otherwise whether the proxy still wants
    // credentials (supply them with auth_proxy).
    bool is_need_auth_proxy() const;
    // The route and proxy state. While the option is off it is left as the
    // last set_server with the option on made it (as constructed before any).
    const ProxyInfo& get_proxy_info() const;
    // False while the option is off (nothing logged); otherwise tests the
    // credentials with one request through the proxy when they are needed,
    // keeps them on success, and returns whether the device is reachable.
    // Blocks for at most a few seconds.
    bool auth_proxy(const char* user, const char* pass);

    // --- service
    // Starts one worker (the count is not used) when host and namespace are
    // set; every successful call adds one more worker.
    bool start_service(unsigned int count = 1);
    // Stops every worker; each may take up to the stop wait (5000 ms unless
    // set below) to finish its request, after which it is abandoned: it then
    // delivers nothing more. A delivery
    // in progress at that moment completes before this returns, so that once
    // it has returned no handler of this client runs or will start (called
    // from inside a delivery, that delivery is the one exception). Queued
    // requests stay for the next start. Does nothing when stopped.
    void stop_service();
    // How long stop_service() (and the destructor) waits for each worker
    // before giving it up. An application that must end at once (a signal)
    // sets less than SoapThread::STOP_WAIT_MSEC, the default.
    void set_stop_wait_msec(unsigned int ms);
    unsigned int get_stop_wait_msec() const;
    // Cancels a waiting request (it never runs) or marks a running one.
    bool cancel_request(int req_id);

    // --- device operations: the request number, or -1 when refused. Each
    // copies its arguments into the request at call time; the result arrives
    // through the callback as the class named.

    // The device's users: ResultInfo_UserList.
    int service_user_get_list();

    // Boxes of one kind (BOX_TYPE_ALL for every kind): ResultInfo_BoxList.
    int service_box_get_list(BOX_TYPE kind);
    // One box's attributes: ResultInfo_BoxInfo. The polling box is named by
    // its kind alone.
    int service_box_get_info(const BoxHandle& box);
    // Creates a box: ResultInfo_BoxInfo.
    int service_box_create(const BoxInfo& box);
    // The lowest free box number of a kind: ResultInfo_BoxNo.
    int service_box_get_min_no(BOX_TYPE kind);
    // Changes the box the handle names to the attributes of info; its
    // password changes only when info's change-password flag is set:
    // ResultInfo_BoxInfo.
    int service_box_modify(const BoxHandle& box, const BoxInfo& info);
    // The fax polling box's auto-delete setting: ResultInfo_BoxInfo.
    int service_fax_send_box_modify(bool auto_delete);
    // Removes boxes, reporting each: ResultInfo_RemovedBoxList. A null list
    // is refused; an empty one is sent.
    int service_box_remove(const std::vector<BoxHandle>* boxes);
    int service_box_remove(const std::vector<BoxHandle>& boxes);

    // The documents of a box: ResultInfo_DocList.
    int service_doc_get_list(const BoxHandle& box);
    // One document's attributes: ResultInfo_DocInfo.
    int service_doc_get_info(const BoxHandle& box, const char* name);
    // Renames a document: ResultInfo_DocInfo.
    int service_doc_modify(const BoxHandle& box, const char* old_name, const char* new_name);
    // Copies or moves a document to another box of the same kind, under
    // dst_name (the source name when null); overwrite replaces a document of
    // that name: a plain ResultInfo.
    int service_doc_copy(const BoxHandle& src, const BoxHandle& dst, bool overwrite,
                         const char* src_name, const char* dst_name = nullptr);
    int service_doc_move(const BoxHandle& src, const BoxHandle& dst, bool overwrite,
                         const char* src_name, const char* dst_name = nullptr);
    // Removes documents by name, reporting each: ResultInfo_RemovedDocList.
    // A null list is refused; an empty one is sent.
    int service_doc_remove(const BoxHandle& box, const std::vector<std::string>* names);
    int service_doc_remove(const BoxHandle& box, const std::vector<std::string>& names);
    // Removes every document of a box: ResultInfo_RemovedDocList.
    int service_doc_remove_all(const BoxHandle& box);

    // Fetches one page of a document as a file of the image type into the
    // download directory. The job reports its progress with
    // ResultInfo_DownloadProgress notices and ends with one ResultInfo_Download
    // (or a fault or error result). Page 0 is sent as given.
    int service_doc_download(const BoxHandle& box, IMAGE_TYPE image_type, const char* name,
                             unsigned int page);
    // As service_doc_download, for a TIFF preview of the page.
    int service_doc_get_preview(const BoxHandle& box, const char* name, unsigned int page);
    // The thumbnails of documents, one call per name in list order: one
    // ResultInfo_Thumbnail (or fault result) per name, each image written to a
    // file in the download directory. A null list is refused; an empty one
    // queues a request that makes no call and delivers nothing.
    int service_doc_get_thumbnail(const BoxHandle& box, const std::vector<std::string>* names);
    int service_doc_get_thumbnail(const BoxHandle& box, const std::vector<std::string>& names);

  private:
    // The state, the request frame and the argument checks; the library's
    // own code reaches them through MfpSoapClientAccess.
    struct Impl;
    friend struct MfpSoapClientAccess;
    std::unique_ptr<Impl> impl_;
};

// Makes a request and waits for its final result on the calling thread: the
// simplest way to use the library.
//
//     SyncClient sync(client);  // a client whose service runs
//     auto result = sync.call([](MfpSoapClient& c) { return c.service_user_get_list(); });
//     if (result && result->get_result_code() == RESULT_CODE_SUCCESS) {
//         auto& users = static_cast<ResultInfo_UserList&>(*result);
//     }
//
// The request's results go to the waiting thread instead of the client's
// callback. The wait spins briefly, then sleeps until the worker wakes it;
// the caller owns the result it returns, of the class the operation names.
// Download progress notices, and for a thumbnail request every thumbnail
// but the last, go to the progress handler, called on the waiting thread
// inside the wait (a newer progress notice replaces one not yet handled).
//
// cancel_request() from another thread and stop_service() end the wait at
// once with a RESULT_CODE_CANCEL result (a request still queued is then
// cancelled); a wait past its time limit cancels the request and returns a
// RESULT_CODE_TIMEOUT result. Any number of threads may wait on one client,
// each for its own request; never call from inside a delivery (a Callback).
class TARNWICK_API SyncClient {
  public:
    using Operation = std::function<int(MfpSoapClient& client)>;
    using ProgressHandler = std::function<void(const ResultInfo& notice)>;

    explicit SyncClient(MfpSoapClient& client);
    ~SyncClient();
    SyncClient(const SyncClient&) = delete;
    SyncClient& operator=(const SyncClient&) = delete;

    MfpSoapClient& client() const;
    void set_progress_handler(ProgressHandler handler);

    // Runs the operation, which makes exactly one request on the client (a
    // service_* call, returning its number), and waits up to timeout_ms (0:
    // no limit) for the request's final result. Null when the operation
    // refused (returned -1: the log says why), when called from inside a
    // delivery, and when the request ended without a result (a thumbnail
    // request with no names).
    std::unique_ptr<ResultInfo> call(const Operation& operation, unsigned int timeout_ms = 0);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarnwick
