/*
 * These tests ask ProxyInfo for a route in two ways and require the same answer: decide_route
 * explains a decision without taking it, while set_host takes it and keeps it for
 * get_route_decision. A FakeNetworkSource supplies the proxy, the exception list and the
 * interfaces, so the machine's own settings play no part. The source has to be filled before the
 * first query, because ProxyInfo reads it then. Further tests cover a host whose address is not
 * known yet, and check that explaining leaves the stored route alone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "network/fake_network_source.h"
#include "network/proxy_info_factory.h"
#include "support/loopback_http_server.h"
#include "tarnwick/network.h"

namespace tarnwick {
namespace {

using testing::FakeNetworkSource;
using testing::RefusingPort;

constexpr auto DIRECT = ProxyInfo::CONNECT_TYPE_DIRECT;
constexpr auto PROXY = ProxyInfo::CONNECT_TYPE_PROXY;

// A row that ends on the proxy route probes it in set_host: it fails at once.
const RefusingPort dead_proxy_port;

struct Iface {
    const char* ip;
    const char* mask;
};

// A setting that is not wanted is left unset in the source, not set to empty text. A null
// exceptions pointer thus means that no list exists at all.
std::shared_ptr<FakeNetworkSource> source_for(bool proxy, const char* exceptions,
                                              const std::vector<Iface>& ifaces) {
    auto source = std::make_shared<FakeNetworkSource>();
    if (proxy) source->proxy = dead_proxy_port.address();
    if (exceptions != nullptr) source->exceptions = std::string(exceptions);
    for (const Iface& i : ifaces) source->add_interface(i.ip, i.mask);
    return source;
}

// The explanation and the route the library takes are one decision: for each
// case, what decide_route says is what set_host does, and the rule named is
// the one that applies.
TEST(RouteDecision, ExplanationAndRouteTakenAgree) {
    struct Case {
        const char* name;
        bool proxy;
        const char* exceptions;
        std::vector<Iface> ifaces;
        const char* host;
        const char* ip;
        ProxyInfo::CONNECT_TYPE route;
        RouteDecision::RULE rule;
        // The text of what decided, as the library holds it: a list entry without its star
        // ("192.168.*" becomes "192.168."), or ip/mask of the matching interface for the local
        // rule. It is empty when no exception applied.
        const char* entry;
    };
    const std::vector<Iface> lan = {{"127.0.0.1", "255.0.0.0"}, {"192.168.5.3", "255.255.255.0"}};
    const Case cases[] = {
        {"no proxy", false, "10.0.0.5", lan, "10.0.0.5", "10.0.0.5", DIRECT,
         RouteDecision::RULE_NO_PROXY, ""},
        {"proxy, no exceptions", true, nullptr, lan, "192.168.5.20", "192.168.5.20", PROXY,
         RouteDecision::RULE_PROXY, ""},
        {"<local> on a local segment", true, "<local>;.example.com", lan, "box.example.com",
         "192.168.5.20", DIRECT, RouteDecision::RULE_LOCAL_ADDRESS, "192.168.5.3/255.255.255.0"},
        {"<local> off every segment, host entry", true, "<local>;.example.com", lan,
         "box.example.com", "10.0.0.5", DIRECT, RouteDecision::RULE_EXCEPTION_HOST, ".example.com"},
        {"subnet entry with star",
         true,
         "localhost,192.168.*",
         {},
         "printer",
         "192.168.9.9",
         DIRECT,
         RouteDecision::RULE_EXCEPTION_SUBNET,
         "192.168."},
        {"first matching entry decides",
         true,
         "10.1,printer.lan",
         {},
         "printer.lan",
         "10.1.2.3",
         DIRECT,
         RouteDecision::RULE_EXCEPTION_SUBNET,
         "10.1"},
        {"suffix not at the end",
         true,
         ".example.com",
         {},
         "box.example.com.evil",
         "10.0.0.5",
         PROXY,
         RouteDecision::RULE_PROXY,
         ""},
        {"host with port",
         true,
         ".example.com",
         {},
         "box.example.com:8080",
         "10.0.0.5",
         DIRECT,
         RouteDecision::RULE_EXCEPTION_HOST,
         ".example.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new source and a new ProxyInfo for each row, since settings once read are kept and
        // would carry over into the next row.
        auto source = source_for(c.proxy, c.exceptions, c.ifaces);
        ProxyInfo info = make_proxy_info(source);
        // Asked before set_host, so the explanation is worked out from the settings and cannot be
        // a copy of a route already stored.
        const RouteDecision explained = info.decide_route(c.host, c.ip);
        EXPECT_EQ(explained.route, c.route);
        EXPECT_EQ(explained.rule, c.rule);
        EXPECT_EQ(explained.entry, c.entry);
        EXPECT_FALSE(explained.reason().empty());

        info.set_host(c.host, c.ip);
        // On the proxy rows the probe inside set_host has failed by now, yet the route must still
        // be the proxy: the probe's result does not change the decision.
        EXPECT_EQ(info.is_use_proxy(), c.route == PROXY);
        const RouteDecision& taken = info.get_route_decision();
        EXPECT_EQ(taken.route, explained.route);
        EXPECT_EQ(taken.rule, explained.rule);
        EXPECT_EQ(taken.entry, explained.entry);
        EXPECT_EQ(taken.reason(), explained.reason());
    }
}

// Without an address, only host entries decide; the address entries and
// "<local>" are listed as what would still apply, and resolving to an
// address that one of them covers takes that route.
TEST(RouteDecision, UnresolvedHostListsTheRulesThatWaitForItsAddress) {
    const std::vector<Iface> lan = {{"192.168.5.3", "255.255.255.0"}};
    auto source = source_for(true, "<local>;10.1;.corp.example", lan);
    ProxyInfo info = make_proxy_info(source);

    // The host entry is last in the list but still decides, as the two rules before it need an
    // address and are passed over. With the route settled by name, no rule is left waiting.
    const RouteDecision by_name = info.decide_route("box.corp.example", nullptr);
    EXPECT_EQ(by_name.rule, RouteDecision::RULE_EXCEPTION_HOST);
    EXPECT_EQ(by_name.route, DIRECT);
    EXPECT_TRUE(by_name.address_rules.empty());

    // No host entry fits printer.lan, so the proxy is only the answer for now, and RULE_UNRESOLVED
    // tells it apart from a final RULE_PROXY. The waiting rules keep the order of the list;
    // ".corp.example" is missing because the name was already tested against it.
    const RouteDecision waiting = info.decide_route("printer.lan", "");
    EXPECT_EQ(waiting.rule, RouteDecision::RULE_UNRESOLVED);
    EXPECT_EQ(waiting.route, PROXY);
    EXPECT_EQ(waiting.ip, "");
    EXPECT_EQ(waiting.address_rules, (std::vector<std::string>{"<local>", "10.1"}));
    EXPECT_NE(waiting.reason().find("\"<local>\" or \"10.1\""), std::string::npos);

    EXPECT_EQ(info.decide_route("printer.lan", "10.1.7.7").rule,
              RouteDecision::RULE_EXCEPTION_SUBNET);
    EXPECT_EQ(info.decide_route("printer.lan", "192.168.5.40").rule,
              RouteDecision::RULE_LOCAL_ADDRESS);

    // Only host entries and no proxy-free address: nothing waits, the proxy decides.
    auto names_only = source_for(true, ".corp.example", {});
    EXPECT_EQ(make_proxy_info(names_only).decide_route("printer.lan", nullptr).rule,
              RouteDecision::RULE_PROXY);
}

// Explaining leaves the route the last set_host took untouched.
TEST(RouteDecision, ExplainingChangesNoRoute) {
    auto source = source_for(true, "10.0.0.5", {});
    ProxyInfo info = make_proxy_info(source);
    info.set_host("10.0.0.5", "10.0.0.5");
    ASSERT_FALSE(info.is_use_proxy());
    // This host gets the opposite route from the stored one, so a decide_route that wrote to the
    // object would show up in the checks below.
    EXPECT_EQ(info.decide_route("other.example", "11.0.0.1").route, PROXY);
    EXPECT_FALSE(info.is_use_proxy());
    EXPECT_STREQ(info.get_host(), "10.0.0.5");
    EXPECT_EQ(info.get_route_decision().rule, RouteDecision::RULE_EXCEPTION_SUBNET);
}

}  // namespace
}  // namespace tarnwick
