#include <cstring>

#include "network/endpoint.h"
#include "network/exception_list.h"
#include "network/ipv4_text.h"
#include "network/proxy_info_factory.h"
#include "network/proxy_probe.h"
#include "network/system_network_source.h"
#include "tarnwick/log.h"
#include "tarnwick/network.h"

namespace tarnwick {

namespace {

// Names in log lines, indexed by PROXY_TYPE and CONNECT_TYPE.
const char* const kProxyTypeNames[] = {"Unknown", "No Auth", "Auth"};
const char* const kConnectTypeNames[] = {"Direct", "Proxy"};

const char* yes_no(bool yes) { return yes ? "YES" : "NO"; }

// A host text split into host and port; a text that names no server is taken
// whole as the host, without a port.
Endpoint split(const char* text) {
    Endpoint named;
    const std::string whole = text != nullptr ? text : "";
    if (Endpoint::parse_server(whole, named) != Endpoint::Error::NONE) {
        named = Endpoint(Endpoint::Scheme::HTTP, whole, 0, "/");
    }
    return named;
}

}  // namespace

struct TARNWICK_HIDDEN ProxyInfo::Impl {
    explicit Impl(std::shared_ptr<SystemNetworkSource> source) : source_(std::move(source)) {}

    PROXY_TYPE set_host(const char* host, const char* ip);
    bool auth(const char* user, const char* pass);
    // True once a probe has answered 407 on a proxied route and no credentials have been accepted
    // yet. auth uses it as its gate.
    bool is_need_auth_proxy() const {
        return connect_type_ == CONNECT_TYPE_PROXY && proxy_type_ == PROXY_TYPE_AUTH &&
               !connectable_ && !authenticated_;
    }

    void set_ip_address(const char* ip);
    void set_target(const char* host, const char* ip);
    RouteDecision decide(bool address_known);
    void load_proxy_info();
    void load_network_if_list();
    void load_direct_conn_net_list();
    // The index of the matching interface or exception entry, or -1.
    int is_same_segent();
    int is_direct_conn(bool address_known, std::vector<std::string>* address_rules);

    std::string host_;        // as the application gave it
    std::string ip_address_;  // dotted, without a port
    std::uint32_t ip_ = 0;    // ip_address_ converted; all ones when invalid
    std::string proxy_;
    std::string port_;
    std::string user_;
    std::string pass_;
    // Stays unknown until a probe brings a status; set_host probes only while it is unknown, so
    // the answer is reused for later devices.
    PROXY_TYPE proxy_type_ = PROXY_TYPE_UNKNOWN;
    CONNECT_TYPE connect_type_ = CONNECT_TYPE_DIRECT;
    // Set only after the proxy setting was read, also when that setting is empty; a failed read
    // leaves it false and the next decision reads again.
    bool loaded_ = false;
    bool proxy_configured_ = false;
    // Set by auth when the proxy accepts credentials. It outlasts a change of host, so later
    // devices behind the proxy need no new login.
    bool authenticated_ = false;
    bool bypass_local_ = false;
    bool connectable_ = false;
    // The result of the last set_host; decide_route returns its own and leaves this one alone.
    RouteDecision decision_;
    std::vector<NetworkInterfaceInfo> interfaces_;
    std::vector<NetworkAddressInfo> exceptions_;

    Endpoint target_;    // host_ read: its host is what exceptions match
    bool ipv6_ = false;  // the address is IPv6: no IPv4 subnet rule applies
    std::shared_ptr<SystemNetworkSource> source_;
};

// Reaches the private constructor for make_proxy_info.
struct ProxyInfoAccess {
    static ProxyInfo with_source(std::shared_ptr<SystemNetworkSource> source) {
        return ProxyInfo(std::make_unique<ProxyInfo::Impl>(std::move(source)));
    }
};

ProxyInfo make_proxy_info(std::shared_ptr<SystemNetworkSource> source) {
    return ProxyInfoAccess::with_source(std::move(source));
}

ProxyInfo::ProxyInfo() : ProxyInfo(std::make_unique<Impl>(SystemNetworkSource::create_default())) {}

ProxyInfo::ProxyInfo(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Duplicates the loaded settings, the learned proxy type and any accepted credentials, so the copy
// neither reads nor probes again for what is already known.
ProxyInfo::ProxyInfo(const ProxyInfo& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}

ProxyInfo& ProxyInfo::operator=(const ProxyInfo& other) {
    // Copied first: a failed copy leaves this one as it was.
    if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
    return *this;
}

// Defined here because Impl is complete at this point, which std::unique_ptr needs in order to
// delete it.
ProxyInfo::~ProxyInfo() = default;

ProxyInfo::PROXY_TYPE ProxyInfo::set_host(const char* host, const char* ip) {
    return impl_->set_host(host, ip);
}

bool ProxyInfo::auth(const char* user, const char* pass) { return impl_->auth(user, pass); }

bool ProxyInfo::is_use_proxy() const { return impl_->connect_type_ == CONNECT_TYPE_PROXY; }
bool ProxyInfo::is_auth_proxy() const { return impl_->proxy_type_ == PROXY_TYPE_AUTH; }
bool ProxyInfo::is_need_auth_proxy() const { return impl_->is_need_auth_proxy(); }
bool ProxyInfo::is_connectable() const { return impl_->connectable_; }
// The text getters point into strings held by impl_. Such a pointer must not be kept across a
// set_host, auth or assignment that changes or replaces the string.
const char* ProxyInfo::get_host() const { return impl_->host_.c_str(); }
const char* ProxyInfo::get_proxy() const { return impl_->proxy_.c_str(); }
const char* ProxyInfo::get_port() const { return impl_->port_.c_str(); }
const char* ProxyInfo::get_user() const { return impl_->user_.c_str(); }
const char* ProxyInfo::get_pass() const { return impl_->pass_.c_str(); }
ProxyInfo::PROXY_TYPE ProxyInfo::get_proxy_type() const { return impl_->proxy_type_; }
const RouteDecision& ProxyInfo::get_route_decision() const { return impl_->decision_; }

RouteDecision ProxyInfo::decide_route(const char* host, const char* ip) {
    // Decided on a copy, so that this object's route, target and sources
    // stay as the last set_host left them.
    Impl trial(*impl_);
    // Null and empty both mean that the address is not known. decide then lists the rules that
    // need an address instead of testing them.
    const bool address_known = ip != nullptr && *ip != '\0';
    trial.set_target(host, address_known ? ip : "");
    return trial.decide(address_known);
}

void ProxyInfo::Impl::set_ip_address(const char* ip) {
    // The address may carry the device's port ("a.b.c.d:port"); the
    // conversion takes the address alone.
    ip_address_ = split(ip).host();
    ip_ = ipv4_from_text(ip_address_.c_str());
    ipv6_ = is_ipv6_literal(ip_address_);
}

void ProxyInfo::Impl::set_target(const char* host, const char* ip) {
    host_ = host != nullptr ? host : "";
    target_ = split(host);
    set_ip_address(ip);
    if (target_.host().empty()) target_ = Endpoint(Endpoint::Scheme::HTTP, ip_address_, 0, "/");
    if (target_.port() == 0) target_.set_port(split(ip).port());
}

RouteDecision ProxyInfo::Impl::decide(bool address_known) {
    load_proxy_info();

    RouteDecision d;
    d.host = target_.host();
    if (address_known) d.ip = ip_address_;
    if (!proxy_configured_) return d;
    d.proxy = proxy_;
    d.port = port_;
    d.route = CONNECT_TYPE_DIRECT;
    if (address_known && ipv6_) {
        LogManager::log().puts(Log::FINE,
                               "ProxyInfo::set_host() - IP[%s] is IPv6: no subnet rule applies",
                               ip_address_.c_str());
    }
    if (bypass_local_) {
        if (!address_known) {
            d.address_rules.push_back("<local>");
        } else if (const int i = is_same_segent(); i >= 0) {
            const NetworkInterfaceInfo& itf = interfaces_[static_cast<std::size_t>(i)];
            d.rule = RouteDecision::RULE_LOCAL_ADDRESS;
            d.entry = ipv4_to_text(itf.get_ip()) + "/" + ipv4_to_text(itf.get_mask());
            return d;
        }
    }
    if (const int i = is_direct_conn(address_known, &d.address_rules); i >= 0) {
        const NetworkAddressInfo& entry = exceptions_[static_cast<std::size_t>(i)];
        d.rule = entry.get_type() == NetworkAddressInfo::ADDRESS_TYPE_ADDRESS
                     ? RouteDecision::RULE_EXCEPTION_SUBNET
                     : RouteDecision::RULE_EXCEPTION_HOST;
        d.entry = entry.get_value();
        d.address_rules.clear();
        return d;
    }
    d.route = CONNECT_TYPE_PROXY;
    d.rule = d.address_rules.empty() ? RouteDecision::RULE_PROXY : RouteDecision::RULE_UNRESOLVED;
    return d;
}

ProxyInfo::PROXY_TYPE ProxyInfo::Impl::set_host(const char* host, const char* ip) {
    set_target(host, ip);
    decision_ = decide(true);
    connect_type_ = decision_.route;

    if (connect_type_ == CONNECT_TYPE_PROXY && proxy_type_ == PROXY_TYPE_UNKNOWN) {
        ProxyProbe probe;
        probe.target = target_;
        probe.proxy = proxy_;
        probe.proxy_port = port_;
        long status = 0;
        std::string error;
        if (probe.run(status, error)) {
            LogManager::log().puts(Log::FINE, "ProxyInfo::set_host() - httpStatus[%d]",
                                   static_cast<int>(status));
            proxy_type_ = status == 407 ? PROXY_TYPE_AUTH : PROXY_TYPE_NO_AUTH;
        } else {
            // Left unknown, so that the next set_host probes again.
            LogManager::log().puts(Log::ERR, "ProxyInfo::set_host() - Exception[%.255s]",
                                   error.c_str());
        }
    }

    connectable_ = connect_type_ == CONNECT_TYPE_DIRECT || proxy_type_ == PROXY_TYPE_NO_AUTH ||
                   (proxy_type_ == PROXY_TYPE_AUTH && authenticated_);

    if (connect_type_ == CONNECT_TYPE_DIRECT) {
        LogManager::log().puts(Log::INFO, "ProxyInfo::set_host() - Connect[%s]",
                               kConnectTypeNames[connect_type_]);
    } else {
        LogManager::log().puts(Log::INFO, "ProxyInfo::set_host() - Connect[%s]Proxy[%s]",
                               kConnectTypeNames[connect_type_], kProxyTypeNames[proxy_type_]);
    }
    return proxy_type_;
}

// Runs at the start of each decision but returns at once when the settings are loaded, so later
// changes in the system are not picked up by this object.
void ProxyInfo::Impl::load_proxy_info() {
    if (loaded_) return;
    // Read before the proxy setting, so a retry after a failed proxy read refreshes the interfaces
    // too.
    load_network_if_list();

    std::optional<std::string> text;
    int error = 0;
    if (!source_->proxy_text(text, error)) {
        LogManager::log().puts(Log::ERR,
                               "ProxyInfo::load_proxy_info() - InternetQueryOption() failed! "
                               "Error[%d]",
                               error);
        // loaded_ stays false, so the next decision tries again; until then the route follows from
        // the values already held.
        return;
    }
    LogManager::log().puts(Log::INFO, "ProxyInfo::load_proxy_info() - proxy[%s]",
                           text ? text->c_str() : "(null)");

    if (!text || text->empty()) {
        proxy_configured_ = false;
        connect_type_ = CONNECT_TYPE_DIRECT;
    } else {
        proxy_configured_ = true;
        // Makes set_host probe this proxy before it is taken as connectable.
        proxy_type_ = PROXY_TYPE_UNKNOWN;
        split_proxy_setting(*text, proxy_, port_);
        load_direct_conn_net_list();
    }
    loaded_ = true;
}

void ProxyInfo::Impl::load_network_if_list() {
    // Emptied first, so that a repeated load adds no duplicates and a failed one leaves no
    // interface to match.
    interfaces_.clear();
    std::vector<SystemNetworkSource::Interface> list;
    int error = 0;
    if (!source_->interfaces(list, error)) {
        LogManager::log().puts(Log::ERR, "ProxyInfo::load_network_if_list() - WSAIoctl() Error[%d]",
                               error);
        return;
    }
    LogManager::log().puts(Log::FINE, "ProxyInfo::load_network_if_list() - NetworkIF Count[%d]",
                           static_cast<int>(list.size()));
    for (const auto& entry : list) {
        NetworkInterfaceInfo info(entry.ip, entry.mask);
        LogManager::log().puts(Log::FINE, " - " + info.toString());
        interfaces_.push_back(info);
    }
}

void ProxyInfo::Impl::load_direct_conn_net_list() {
    // Both are reset before the read: with no exception text, no address counts as local and no
    // exception applies.
    bypass_local_ = false;
    exceptions_.clear();
    const std::optional<std::string> text = source_->exception_text();
    if (!text) return;
    LogManager::log().puts(
        Log::FINE, "ProxyInfo::load_direct_conn_net_list() - Resistory:Key[ProxyOverride]Val[%s]",
        text->c_str());

    ExceptionList list = ExceptionList::parse(*text);
    bypass_local_ = list.bypass_local;
    // Logged before the entries are moved into exceptions_, which leaves the list without them.
    for (const NetworkAddressInfo& entry : list.entries) {
        LogManager::log().puts(Log::FINE, " - " + entry.toString());
    }
    exceptions_ = std::move(list.entries);
}

int ProxyInfo::Impl::is_same_segent() {
    if (ipv6_) return -1;  // the interfaces and their masks are IPv4
    for (std::size_t i = 0; i < interfaces_.size(); ++i) {
        const NetworkInterfaceInfo& itf = interfaces_[i];
        const std::uint32_t host_net = ip_ & itf.get_mask();
        const bool same = host_net == itf.get_net();
        LogManager::log().puts(Log::FINE,
                               "ProxyInfo::is_same_segent() [%d] mask[%s] Host(ip[%s]net[%s]) "
                               "if(ip[%s]net[%s]) ...[%s]",
                               static_cast<int>(i), ipv4_to_text(itf.get_mask()).c_str(),
                               ipv4_to_text(ip_).c_str(), ipv4_to_text(host_net).c_str(),
                               ipv4_to_text(itf.get_ip()).c_str(),
                               ipv4_to_text(itf.get_net()).c_str(), yes_no(same));
        if (same) return static_cast<int>(i);
    }
    return -1;
}

int ProxyInfo::Impl::is_direct_conn(bool address_known, std::vector<std::string>* address_rules) {
    for (std::size_t i = 0; i < exceptions_.size(); ++i) {
        const NetworkAddressInfo& entry = exceptions_[i];
        if (entry.get_type() == NetworkAddressInfo::ADDRESS_TYPE_ADDRESS && !address_known) {
            address_rules->push_back(entry.get_value());
        } else if (entry.get_type() == NetworkAddressInfo::ADDRESS_TYPE_ADDRESS && ipv6_) {
            continue;  // an IPv4 subnet never covers an IPv6 address
        } else if (entry.get_type() == NetworkAddressInfo::ADDRESS_TYPE_ADDRESS) {
            const std::uint32_t host_net = ip_ & entry.get_mask();
            const bool match = host_net == entry.get_net();
            LogManager::log().puts(Log::FINE,
                                   "ProxyInfo::is_direct_conn() [%d] Addr(Net[%s]Mask[%s]) <---> "
                                   "Host(IP[%s]Net[%s]) ...[%s]",
                                   static_cast<int>(i), ipv4_to_text(entry.get_net()).c_str(),
                                   ipv4_to_text(entry.get_mask()).c_str(),
                                   ipv4_to_text(ip_).c_str(), ipv4_to_text(host_net).c_str(),
                                   yes_no(match));
            if (match) return static_cast<int>(i);
        } else if (entry.get_type() == NetworkAddressInfo::ADDRESS_TYPE_DOMAIN) {
            // The first occurrence of the suffix must end the host text.
            const std::string value = entry.get_value();
            const std::string& host = target_.host();
            const auto found = host.find(value);
            const bool match = found != std::string::npos && found + value.size() == host.size();
            LogManager::log().puts(Log::FINE,
                                   "ProxyInfo::is_direct_conn() [%d] Domain[%s] <---> Host[%s] "
                                   "...[%s]",
                                   static_cast<int>(i), value.c_str(), host.c_str(), yes_no(match));
            if (match) return static_cast<int>(i);
        }
    }
    return -1;
}

bool ProxyInfo::Impl::auth(const char* user, const char* pass) {
    if (!is_need_auth_proxy()) return connectable_;

    ProxyProbe probe;
    probe.target = target_;
    probe.proxy = proxy_;
    probe.proxy_port = port_;
    probe.user = user != nullptr ? user : "";
    probe.pass = pass != nullptr ? pass : "";
    long status = 0;
    std::string error;
    if (!probe.run(status, error)) {
        LogManager::log().puts(Log::ERR, "ProxyInfo::auth() - Exception[%.255s]", error.c_str());
        return connectable_;
    }
    if (status == 407) {
        LogManager::log().puts(Log::ERR, "ProxyInfo::auth() - HttpStatus[%d] Failed",
                               static_cast<int>(status));
        return connectable_;
    }
    LogManager::log().puts(Log::FINE, "ProxyInfo::auth() - HttpStatus[%d] OK",
                           static_cast<int>(status));
    user_ = probe.user;
    pass_ = probe.pass;
    authenticated_ = true;
    connectable_ = true;
    LogManager::log().puts(Log::FINE, "ProxyInfo::set_host() - proxy[%s:%s] user[%s]pass[****]",
                           proxy_.c_str(), port_.c_str(), user_.c_str());
    return connectable_;
}

}  // namespace tarnwick
