#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarnwick/exchange_observer.h"
#include "tarnwick/export.h"

namespace tarnwick {

class Callback;
class RequestInfo;
struct RouteDecision;
class ResultInfo_DownloadProgress;

// One local IPv4 interface. Addresses and masks are 32-bit values in network
// byte order (the first dotted field is the byte at the lowest address).
class TARNWICK_API NetworkInterfaceInfo {
  public:
    // net is always ip AND mask.
    NetworkInterfaceInfo(std::uint32_t ip = 0, std::uint32_t mask = 0);

    std::uint32_t get_ip() const { return ip_; }
    std::uint32_t get_mask() const { return mask_; }
    std::uint32_t get_net() const { return net_; }

    // "NetworkInterfaceInfo IP[a.b.c.d] Mask[a.b.c.d] Net[a.b.c.d]"
    std::string toString() const;

  private:
    std::uint32_t ip_;
    std::uint32_t mask_;
    std::uint32_t net_;
};

// One entry of the proxy exception list: a domain suffix or a dotted address
// prefix (net and mask, one mask byte per field given).
class TARNWICK_API NetworkAddressInfo {
  public:
    enum ADDRESS_TYPE : std::int32_t {
        ADDRESS_TYPE_UNKNOWN = 0,
        ADDRESS_TYPE_DOMAIN = 1,
        ADDRESS_TYPE_ADDRESS = 2,
    };

    // A null or empty text gives type unknown, net and mask 0.
    NetworkAddressInfo(const char* text = nullptr);

    // Stores the text and classifies it; for an address also sets net and mask.
    ADDRESS_TYPE set_value(const char* text);

    const char* get_value() const { return value_.c_str(); }
    ADDRESS_TYPE get_type() const { return type_; }
    std::uint32_t get_net() const { return net_; }
    std::uint32_t get_mask() const { return mask_; }

    // "NetworkAddressInfo Type[...] Value[...]", for an address followed by
    // " -> NetAddr[a.b.c.d]Mask[a.b.c.d]".
    std::string toString() const;

  private:
    static ADDRESS_TYPE check_address_type(const char* text);

    std::string value_;
    ADDRESS_TYPE type_ = ADDRESS_TYPE_UNKNOWN;
    std::uint32_t net_ = 0;
    std::uint32_t mask_ = 0;
};

// Decides whether the device is reached directly or through the system's HTTP
// proxy, learns whether that proxy demands authentication and tests the
// credentials the application supplies. One per client; set_host and auth run
// on the application's thread. The workers read the route, proxy, port, user
// and password without a lock, so the application changes them only while no
// request runs.
class TARNWICK_API ProxyInfo {
  public:
    enum PROXY_TYPE : std::int32_t {
        PROXY_TYPE_UNKNOWN = 0,  // not probed yet, or the probe failed
        PROXY_TYPE_NO_AUTH = 1,
        PROXY_TYPE_AUTH = 2,  // the probe got status 407
    };
    enum CONNECT_TYPE : std::int32_t {
        CONNECT_TYPE_DIRECT = 0,
        CONNECT_TYPE_PROXY = 1,
    };

    // Reads the process environment (http_proxy, no_proxy) and getifaddrs.
    ProxyInfo();
    // Copies every setting: route, proxy, credentials, what was probed.
    ProxyInfo(const ProxyInfo& other);
    ProxyInfo& operator=(const ProxyInfo& other);
    ~ProxyInfo();

    // Classifies the device (host text as the application gave it, possibly
    // with ":port"; dotted address) and, when the route is the proxy and its
    // demand is not known yet, probes it with one GET of "/" (bounded to a few
    // seconds). The system sources are read by the first call whose proxy
    // query succeeds, then kept. Returns the proxy type.
    PROXY_TYPE set_host(const char* host, const char* ip);

    // When the proxy demands credentials not yet given, tests them with one
    // GET of "/" through the proxy and keeps them on success. Returns whether
    // the device is reachable. A null text counts as empty.
    bool auth(const char* user, const char* pass);

    bool is_use_proxy() const;
    bool is_auth_proxy() const;
    // Route proxy, proxy demands credentials, not connectable, not authenticated.
    bool is_need_auth_proxy() const;
    // Whether the device can be reached as things stand.
    bool is_connectable() const;

    const char* get_host() const;
    const char* get_proxy() const;
    const char* get_port() const;
    const char* get_user() const;
    const char* get_pass() const;
    PROXY_TYPE get_proxy_type() const;

    // Decides the route to host (as set_host takes it) at ip exactly as
    // set_host does, from the same system sources, but contacts nothing: no
    // probe, no lookup. A null or empty ip means the address is not known
    // yet: only the host entries are checked, and the decision lists the
    // rules that wait for the address. Changes no route of this object.
    RouteDecision decide_route(const char* host, const char* ip);
    // The decision the last set_host took (no proxy before the first).
    const RouteDecision& get_route_decision() const;

  private:
    struct Impl;
    // The library's factory of a ProxyInfo on a given system source (tests).
    friend struct ProxyInfoAccess;
    // Library-internal (see the internal make_proxy_info), so not exported.
    TARNWICK_HIDDEN explicit ProxyInfo(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Why the device is reached as it is: the rule of the proxy settings that
// decided, with what it matched.
struct TARNWICK_API RouteDecision {
    enum RULE : std::int32_t {
        RULE_NO_PROXY = 0,          // no system proxy is set (or it could not be read)
        RULE_EXCEPTION_HOST = 1,    // a host entry of the exception list ends the host name
        RULE_EXCEPTION_SUBNET = 2,  // an address entry of the exception list covers the address
        RULE_LOCAL_ADDRESS = 3,     // "<local>", and the address is on a local interface's network
        RULE_PROXY = 4,             // a proxy is set and no exception applies
        RULE_UNRESOLVED = 5,  // no exception applies by name; address_rules wait for the address
    };

    ProxyInfo::CONNECT_TYPE route = ProxyInfo::CONNECT_TYPE_DIRECT;
    RULE rule = RULE_NO_PROXY;
    std::string host;   // without its port
    std::string ip;     // dotted; empty when not known
    std::string proxy;  // the system proxy's host and port, when one is set
    std::string port;
    // The exception entry that decided, or for RULE_LOCAL_ADDRESS the local
    // interface as "ip/mask".
    std::string entry;
    // For RULE_UNRESOLVED: the entries ("<local>" among them) that would
    // still send the device direct once its address is known.
    std::vector<std::string> address_rules;

    // The decision as a clause for people: "no system proxy is set", ...
    std::string reason() const;
};

// Fetches one file from the device's web server by plain HTTP GET into a local
// file, announcing every block received to the caller's window and stopping
// early when the request is cancelled. The download job makes one on its
// stack per download, connects it, calls get_file once and destroys it. Used
// by one thread; no lock. Not copyable: a session belongs to one object.
class TARNWICK_API HttpClient {
  public:
    // use_proxy false: always direct, whatever the environment says.
    // use_proxy true: through the proxy that `proxy` decided, with the
    // credentials it kept when that proxy demands them (a ProxyInfo whose
    // route is direct sends direct); without a ProxyInfo, through the proxy
    // the system setting names (http_proxy), direct when none is set. The
    // route is fixed by connect; the ProxyInfo must outlive that call only.
    explicit HttpClient(bool use_proxy, const ProxyInfo* proxy = nullptr);
    // Closes when connected.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Opens a session for the server: a host name or dotted address,
    // optionally followed by ":port" (80 otherwise). Closes an open session
    // first. Opens no socket yet: a server that cannot be reached fails in
    // get_file. False for a text that names no server (null, empty, bad
    // characters or port). Returns is_connect().
    bool connect(const char* server);
    bool is_connect() const;
    // From the next connect: https (port 443 unless the server names one,
    // redirects followed only over https), the certificate checked against
    // the system's store, or the CA file when not empty, or the pinned key
    // ("sha256//BASE64") when not empty, as MfpSoapClient::set_ca_file and
    // set_pinned_public_key say. Off by default; null texts are empty.
    void set_https(bool https, const char* ca_file = nullptr,
                   const char* pinned_public_key = nullptr);
    // Releases connection and session; only logs when nothing is open.
    void close();

    // Fetches "http://server[:port]" + remote into the local file (binary) in
    // blocks of at most 65,536 bytes. Before the first
    // block sets the progress notice to receiving with the response's
    // Content-Length (0 when absent) as total; after every block written sets
    // the bytes received so far and delivers it through the callback,
    // synchronously. The remote path always stays on the server: a "/" is put
    // in front when missing and unsafe bytes are percent-encoded. Redirects
    // are followed only to the same server over plain http.
    // True when the body was received, and also after a cancel (the request's
    // flag is read before each block is written; that block is dropped).
    // False when not connected, for an HTTP status above 399, a network
    // failure, a limit (see set_max_download_bytes) or a local file failure.
    // Blocks until the transfer ends.
    // The file is written under a temporary name (a leading "." and the
    // suffix ".tarnwick-part") in the local path's directory as it was when
    // get_file began and renamed to the local name, after its data reached
    // the disk, only once the body is complete: after a failure or a cancel
    // no file of this call is left and an earlier file of the local name is
    // as it was. A symbolic link (or other planted entry) at the local name is
    // refused as a local file failure. A connection lost during the body is
    // taken up again, at most 5 attempts in all, with a Range request: an
    // answer whose Content-Range starts where the file stopped continues it,
    // a 200 without one starts it again (notices then count from 0 again); a
    // body shorter than its announced length is never taken as complete.
    bool get_file(const char* remote, const char* local, Callback& callback,
                  ResultInfo_DownloadProgress& progress, const RequestInfo& request);

    // After get_file returned false because of the local file (directory
    // missing or not writable, target refused, disk full): "<local path>:
    // <system's reason>", naming the directory when it could not be opened.
    // Empty after any other outcome (server, network, success).
    const char* get_local_file_error() const;
    // The last get_file as it went over the wire: path, final status and
    // headers, bytes received, whether stored, and why it failed. The ids,
    // digest, body and timing are left for the caller.
    const FileTransferRecord& get_last_transfer() const;

    // The low-speed rule of the transfer: it fails (network error, no file
    // left) when it averages fewer than bytes_per_second over seconds.
    // Default DEFAULT_LOW_SPEED_BYTES per second over DEFAULT_LOW_SPEED_SECONDS;
    // either one 0 switches the rule off. Applies from the next get_file.
    static constexpr unsigned int DEFAULT_LOW_SPEED_BYTES = 1024;
    static constexpr unsigned int DEFAULT_LOW_SPEED_SECONDS = 30;
    void set_low_speed_limit(unsigned int bytes_per_second, unsigned int seconds);

    // Bounds of one get_file, all its attempts together: a body longer than
    // max_bytes (announced or received), or a transfer not complete within
    // timeout_msec of its start, ends it with false and get_limit_hit() set.
    // 0 means no bound. Apply from the next get_file.
    static constexpr std::uint64_t DEFAULT_MAX_DOWNLOAD_BYTES = std::uint64_t{4} << 30;  // 4 GiB
    static constexpr unsigned int DEFAULT_DOWNLOAD_TIMEOUT_MSEC = 15 * 60 * 1000;
    void set_max_download_bytes(std::uint64_t max_bytes);
    void set_download_timeout_msec(unsigned int timeout_msec);
    enum LIMIT : std::int32_t { LIMIT_NONE = 0, LIMIT_SIZE = 1, LIMIT_DEADLINE = 2 };
    // After get_file returned false: the bound that ended it (LIMIT_NONE for
    // every other failure) and a message naming the bound and its setting.
    LIMIT get_limit_hit() const;
    const char* get_limit_error() const;
    // After get_file: whether the file now stands whole under the local name
    // (false after a cancel and every failure).
    bool is_file_stored() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The pin ("sha256//BASE64", as MfpSoapClient::set_pinned_public_key takes
// it) of the public key the device at server ("host" or "host:port", port 443
// by default) presents over TLS, read by a handshake alone and without
// trusting the certificate: for trust on first use, compare it with a pin
// kept from before, or keep it. Through the proxy that `proxy` decided when
// not null, direct otherwise. Blocks for at most timeout_msec (0: no limit).
// Empty, with the reason in error, when no TLS connection was made.
TARNWICK_API std::string fetch_public_key_pin(const char* server, const ProxyInfo* proxy,
                                              unsigned int timeout_msec, std::string& error);

}  // namespace tarnwick
