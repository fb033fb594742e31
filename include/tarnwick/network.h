#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarnwick/export.h"

namespace tarnwick {

// Where ProxyInfo reads the system's proxy setting, its exception list and the
// local interfaces. Internal; tests replace it.
class SystemNetworkSource;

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
    // Reads the given source instead (tests).
    explicit ProxyInfo(std::shared_ptr<SystemNetworkSource> source);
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

    bool is_use_proxy() const { return connect_type_ == CONNECT_TYPE_PROXY; }
    bool is_auth_proxy() const { return proxy_type_ == PROXY_TYPE_AUTH; }
    // Route proxy, proxy demands credentials, not connectable, not authenticated.
    bool is_need_auth_proxy() const;
    // Whether the device can be reached as things stand.
    bool is_connectable() const { return connectable_; }

    const char* get_host() const { return host_.c_str(); }
    const char* get_proxy() const { return proxy_.c_str(); }
    const char* get_port() const { return port_.c_str(); }
    const char* get_user() const { return user_.c_str(); }
    const char* get_pass() const { return pass_.c_str(); }
    PROXY_TYPE get_proxy_type() const { return proxy_type_; }

  private:
    void set_ip_address(const char* ip);
    void load_proxy_info();
    void load_network_if_list();
    void load_direct_conn_net_list();
    bool is_same_segent();
    bool is_direct_conn();

    std::string host_;        // as the application gave it
    std::string ip_address_;  // dotted, without a port
    std::uint32_t ip_ = 0;    // ip_address_ converted; all ones when invalid
    std::string proxy_;
    std::string port_;
    std::string user_;
    std::string pass_;
    PROXY_TYPE proxy_type_ = PROXY_TYPE_UNKNOWN;
    CONNECT_TYPE connect_type_ = CONNECT_TYPE_DIRECT;
    bool loaded_ = false;
    bool proxy_configured_ = false;
    bool authenticated_ = false;
    bool bypass_local_ = false;
    bool connectable_ = false;
    std::vector<NetworkInterfaceInfo> interfaces_;
    std::vector<NetworkAddressInfo> exceptions_;

    std::string target_host_;  // host_ without its port: what exceptions match
    std::string target_port_;  // the port the probe asks for, "80" by default
    std::shared_ptr<SystemNetworkSource> source_;
};

}  // namespace tarnwick
