#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "network/fake_network_source.h"
#include "network/proxy_info_factory.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "tarnwick/network.h"

namespace tarnwick {
namespace {

using testing::FakeNetworkSource;
using testing::LogCapture;
using testing::RefusingPort;

constexpr auto DIRECT = ProxyInfo::CONNECT_TYPE_DIRECT;
constexpr auto PROXY = ProxyInfo::CONNECT_TYPE_PROXY;

// A proxy that refuses connections: a row that ends on the proxy route
// probes it, fails at once and stays on loopback.
const RefusingPort dead_proxy_port;
std::string dead_proxy() { return dead_proxy_port.address(); }

TEST(ProxyRoute, DecidesDirectOrProxy) {
    struct Iface {
        const char* ip;
        const char* mask;
    };
    struct Case {
        const char* name;
        bool proxy;              // a proxy is configured
        const char* exceptions;  // null: no exception list
        std::vector<Iface> ifaces;
        const char* host;
        const char* ip;
        ProxyInfo::CONNECT_TYPE expected;
    };
    const std::vector<Iface> lan = {{"127.0.0.1", "255.0.0.0"}, {"192.168.5.3", "255.255.255.0"}};
    const Case cases[] = {
        {"no proxy configured", false, "10.0.0.5", {}, "10.0.0.5", "10.0.0.5", DIRECT},
        {"no exception list", true, nullptr, lan, "192.168.5.20", "192.168.5.20", PROXY},
        {"<local>, device on a local segment", true, "<local>", lan, "192.168.5.20", "192.168.5.20",
         DIRECT},
        {"<local>, device off every segment", true, "<local>", lan, "10.0.0.5", "10.0.0.5", PROXY},
        {"local segment without <local>", true, "10.9", lan, "192.168.5.20", "192.168.5.20", PROXY},
        {"<local> without interfaces, address entry with star",
         true,
         "<local>;192.168.*",
         {},
         "192.168.5.20",
         "192.168.5.20",
         DIRECT},
        {"one field", true, "10", {}, "10.200.3.4", "10.200.3.4", DIRECT},
        {"one field, other net", true, "10", {}, "11.0.0.1", "11.0.0.1", PROXY},
        {"two fields, trailing dot", true, "172.16.", {}, "172.16.9.9", "172.16.9.9", DIRECT},
        {"two fields, trailing dot, other net",
         true,
         "172.16.",
         {},
         "172.17.0.1",
         "172.17.0.1",
         PROXY},
        {"three fields", true, "10.1.2", {}, "10.1.2.77", "10.1.2.77", DIRECT},
        {"four fields, same", true, "10.1.2.3", {}, "10.1.2.3", "10.1.2.3", DIRECT},
        {"four fields, other", true, "10.1.2.3", {}, "10.1.2.4", "10.1.2.4", PROXY},
        {"five fields, fifth ignored", true, "10.1.2.3.4", {}, "10.1.2.3", "10.1.2.3", DIRECT},
        {"field kept to 8 bits", true, "266", {}, "10.5.5.5", "10.5.5.5", DIRECT},
        {"address entry uses the address, not the host text",
         true,
         "10.1.2.3",
         {},
         "printer.example.com",
         "10.1.2.3",
         DIRECT},
        {"star-dot suffix", true, "*.example.com", {}, "box.example.com", "10.0.0.5", DIRECT},
        {"star-dot suffix, host equal to the suffix without dot",
         true,
         "*.example.com",
         {},
         "example.com",
         "10.0.0.5",
         PROXY},
        {"suffix without leading dot, equal host",
         true,
         "example.com",
         {},
         "example.com",
         "10.0.0.5",
         DIRECT},
        {"suffix without leading dot, longer host",
         true,
         "example.com",
         {},
         "box.example.com",
         "10.0.0.5",
         DIRECT},
        {"suffix not at the end",
         true,
         ".example.com",
         {},
         "box.example.com.evil",
         "10.0.0.5",
         PROXY},
        {"suffix compared case-sensitively",
         true,
         ".example.com",
         {},
         "box.EXAMPLE.com",
         "10.0.0.5",
         PROXY},
        {"letters last make a domain", true, "10.0.0.5a", {}, "10.0.0.5", "10.0.0.5", PROXY},
        {"letters first make a domain", true, "x10.0.0.5", {}, "10.0.0.5", "10.0.0.5", PROXY},
        {"letters inside, domain match", true, "0.x.5", {}, "10.0.x.5", "10.0.0.5", DIRECT},
        {"separators only", true, " ;;,*\t\n*", {}, "10.0.0.5", "10.0.0.5", PROXY},
        {"no_proxy style list",
         true,
         "localhost, .corp.example,10.0.0.5",
         {},
         "10.0.0.5",
         "10.0.0.5",
         DIRECT},
        {"no_proxy style, later entry",
         true,
         "localhost,.corp.example",
         {},
         "box.corp.example",
         "10.7.7.7",
         DIRECT},
        {"browser style list",
         true,
         "<local>;192.168.*;*.example.com",
         {},
         "box.example.com",
         "10.0.0.5",
         DIRECT},
        {"host with port, suffix matches the host part",
         true,
         ".example.com",
         {},
         "box.example.com:8080",
         "10.0.0.5",
         DIRECT},
        {"address with port", true, "10.0.0.5", {}, "10.0.0.5:8080", "10.0.0.5:8080", DIRECT},
        {"invalid address is all ones", true, "10", {}, "printer", "", PROXY},
        // An IPv6 address is never held against an IPv4 subnet, not even one
        // that all ones (what it converts to) would fall in.
        {"IPv6 address, IPv4 subnet entries",
         true,
         "255;255.255.255.255",
         {},
         "[2001:db8::5]",
         "2001:db8::5",
         PROXY},
        {"IPv6 address, <local> and an interface of every net",
         true,
         "<local>",
         {{"10.0.0.1", "0.0.0.0"}},
         "[::1]:8080",
         "[::1]:8080",
         PROXY},
        {"IPv6 literal in the list matches the host text",
         true,
         "::1",
         {},
         "[::1]:8080",
         "[::1]:8080",
         DIRECT},
        {"IPv6-only name, suffix entry",
         true,
         ".example.com",
         {},
         "printer6.example.com",
         "2001:db8::5",
         DIRECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = std::make_shared<FakeNetworkSource>();
        if (c.proxy) source->proxy = dead_proxy();
        if (c.exceptions != nullptr) source->exceptions = std::string(c.exceptions);
        for (const Iface& i : c.ifaces) source->add_interface(i.ip, i.mask);
        ProxyInfo info = make_proxy_info(source);
        info.set_host(c.host, c.ip);
        EXPECT_EQ(info.is_use_proxy(), c.expected == PROXY);
        EXPECT_STREQ(info.get_host(), c.host);
        // Direct is always connectable; the dead proxy never is.
        EXPECT_EQ(info.is_connectable(), c.expected == DIRECT);
    }
}

TEST(ProxyRoute, SplitsTheProxyTextAtTheFirstColon) {
    struct Case {
        const char* text;
        const char* proxy;
        const char* port;
    };
    const Case cases[] = {
        {"proxy.example:8080", "proxy.example", "8080"},
        {"proxy.example", "proxy.example", "80"},
        {"proxy.example:", "proxy.example", "80"},
        {"10.0.0.1:3128", "10.0.0.1", "3128"},
        {"http=a:1;https=b:2", "http=a", "1;https=b:2"},
        {":3128", "", "3128"},
        {"", "", ""},
        // A bracketed IPv6 proxy is split after its bracket.
        {"[::1]:3128", "[::1]", "3128"},
        {"[2001:db8::1]", "[2001:db8::1]", "80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto source = std::make_shared<FakeNetworkSource>();
        source->proxy = std::string(c.text);
        source->exceptions = std::string("10.0.0.1");  // direct: nothing is probed
        ProxyInfo info = make_proxy_info(source);
        EXPECT_EQ(info.set_host("10.0.0.1", "10.0.0.1"), ProxyInfo::PROXY_TYPE_UNKNOWN);
        EXPECT_STREQ(info.get_proxy(), c.proxy);
        EXPECT_STREQ(info.get_port(), c.port);
        EXPECT_FALSE(info.is_use_proxy());
    }
}

TEST(ProxyRoute, FreshObject) {
    // Nothing is read or decided before the first set_host. Not using the proxy and yet not being
    // connectable marks this state; after a direct decision is_connectable would be true.
    ProxyInfo info = make_proxy_info(std::make_shared<FakeNetworkSource>());
    EXPECT_STREQ(info.get_host(), "");
    EXPECT_STREQ(info.get_proxy(), "");
    EXPECT_STREQ(info.get_port(), "");
    EXPECT_STREQ(info.get_user(), "");
    EXPECT_STREQ(info.get_pass(), "");
    EXPECT_EQ(info.get_proxy_type(), ProxyInfo::PROXY_TYPE_UNKNOWN);
    EXPECT_FALSE(info.is_use_proxy());
    EXPECT_FALSE(info.is_auth_proxy());
    EXPECT_FALSE(info.is_need_auth_proxy());
    EXPECT_FALSE(info.is_connectable());
}

// The worker copies the settings per request: a copy is a snapshot, with
// what was read and decided, that later changes of the original miss.
TEST(ProxyRoute, CopiesAreIndependentSnapshots) {
    auto source = std::make_shared<FakeNetworkSource>();
    source->proxy = std::string("proxy.example:8080");
    source->exceptions = std::string("10.0.0.1");  // direct: nothing is probed
    ProxyInfo info = make_proxy_info(source);
    info.set_host("10.0.0.1", "10.0.0.1");
    ProxyInfo copy(info);
    // The target of the assignment starts with a source of its own that has no proxy, so the
    // values found later can only have come from info.
    ProxyInfo assigned = make_proxy_info(std::make_shared<FakeNetworkSource>());
    assigned = info;
    // Changes the original after both copies exist. A copy that shared its text with the original
    // would now show port 81.
    info.set_host("10.0.0.1:81", "10.0.0.1");
    for (ProxyInfo* snapshot : {&copy, &assigned}) {
        EXPECT_STREQ(snapshot->get_host(), "10.0.0.1");
        EXPECT_STREQ(snapshot->get_proxy(), "proxy.example");
        EXPECT_STREQ(snapshot->get_port(), "8080");
        EXPECT_TRUE(snapshot->is_connectable());
        // The sources were read once, by the original, and stay read.
        snapshot->set_host("10.0.0.1:82", "10.0.0.1");
        EXPECT_STREQ(snapshot->get_host(), "10.0.0.1:82");
    }
    // The other direction: set_host on the two snapshots has not reached the original.
    EXPECT_STREQ(info.get_host(), "10.0.0.1:81");
    // Four set_host calls on three objects led to a single query, because the copies took over the
    // loaded state together with the values.
    EXPECT_EQ(source->proxy_queries, 1);
}

TEST(ProxyRoute, LogsEachStepAndReadsTheSourcesOnce) {
    auto source = std::make_shared<FakeNetworkSource>();
    // Kept in a variable because the port differs from run to run and the expected messages must
    // contain the same text.
    const std::string proxy = dead_proxy();
    source->proxy = proxy;
    source->exceptions = std::string("<local>;192.168.*;*.example.com");
    source->add_interface("192.168.5.3", "255.255.255.0");
    ProxyInfo info = make_proxy_info(source);
    // Capturing starts before the first set_host, as that call writes the loading messages.
    LogCapture log;

    info.set_host("192.168.5.20", "192.168.5.20");
    const std::vector<std::string> expected = {
        "ProxyInfo::load_network_if_list() - NetworkIF Count[1]",
        " - NetworkInterfaceInfo IP[192.168.5.3] Mask[255.255.255.0] Net[192.168.5.0]",
        "ProxyInfo::load_proxy_info() - proxy[" + proxy + "]",
        "ProxyInfo::load_direct_conn_net_list() - "
        "Resistory:Key[ProxyOverride]Val[<local>;192.168.*;*.example.com]",
        " - NetworkAddressInfo Type[Address] Value[192.168.] -> "
        "NetAddr[192.168.0.0]Mask[255.255.0.0]",
        " - NetworkAddressInfo Type[Domain ] Value[.example.com]",
        "ProxyInfo::is_same_segent() [0] mask[255.255.255.0] Host(ip[192.168.5.20]"
        "net[192.168.5.0]) if(ip[192.168.5.3]net[192.168.5.0]) ...[YES]",
        "ProxyInfo::set_host() - Connect[Direct]",
    };
    EXPECT_EQ(log.messages(), expected);
    // The level name is padded to five characters, here and in "ERR  " below. Only the proxy in
    // use and the final route are logged at this level.
    EXPECT_EQ(log.messages_at("INFO "),
              (std::vector<std::string>{"ProxyInfo::load_proxy_info() - proxy[" + proxy + "]",
                                        "ProxyInfo::set_host() - Connect[Direct]"}));

    // Empties the capture so that the second list shows just what a call with loaded settings
    // logs: the comparisons and the result.
    log.clear();
    info.set_host("box.example.com", "10.9.9.9");
    EXPECT_EQ(source->proxy_queries, 1);  // kept from the first call
    const std::vector<std::string> second = {
        "ProxyInfo::is_same_segent() [0] mask[255.255.255.0] Host(ip[10.9.9.9]net[10.9.9.0]) "
        "if(ip[192.168.5.3]net[192.168.5.0]) ...[NO]",
        "ProxyInfo::is_direct_conn() [0] Addr(Net[192.168.0.0]Mask[255.255.0.0]) <---> "
        "Host(IP[10.9.9.9]Net[10.9.0.0]) ...[NO]",
        "ProxyInfo::is_direct_conn() [1] Domain[.example.com] <---> Host[box.example.com] "
        "...[YES]",
        "ProxyInfo::set_host() - Connect[Direct]",
    };
    EXPECT_EQ(log.messages(), second);
}

TEST(ProxyRoute, FailedProxyQueryGoesDirectAndIsRetried) {
    auto source = std::make_shared<FakeNetworkSource>();
    source->proxy_error = 5;
    // The host is excepted as well, so the second call, which does find a proxy, still goes direct
    // and contacts nothing.
    source->exceptions = std::string("10.0.0.5");
    ProxyInfo info = make_proxy_info(source);
    LogCapture log;

    info.set_host("10.0.0.5", "10.0.0.5");
    // With the proxy setting unreadable, the route is the same as with no proxy: direct and
    // connectable, with the failure visible only in the log.
    EXPECT_FALSE(info.is_use_proxy());
    EXPECT_TRUE(info.is_connectable());
    EXPECT_EQ(log.messages_at("ERR  "),
              std::vector<std::string>{
                  "ProxyInfo::load_proxy_info() - InternetQueryOption() failed! Error[5]"});

    // The source recovers between the calls. A failed query must not count as loaded, or the
    // object would go on without a proxy for the rest of its life; the count of two below proves
    // the new attempt.
    source->proxy_error = 0;
    source->proxy = std::string("proxy.example:8080");
    info.set_host("10.0.0.5", "10.0.0.5");
    EXPECT_EQ(source->proxy_queries, 2);
    EXPECT_STREQ(info.get_proxy(), "proxy.example");
    EXPECT_FALSE(info.is_use_proxy());  // by the exception entry, read this time
}

TEST(ProxyRoute, FailedInterfaceQueryMeansNoLocalSegment) {
    auto source = std::make_shared<FakeNetworkSource>();
    source->proxy = dead_proxy();
    source->exceptions = std::string("<local>");
    source->add_interface("192.168.5.3", "255.255.255.0");
    source->interface_error = 24;
    ProxyInfo info = make_proxy_info(source);
    LogCapture log;

    info.set_host("192.168.5.20", "192.168.5.20");
    // A failed interface query does not stop the decision: "<local>" simply finds no segment to
    // match, and the proxy remains.
    EXPECT_TRUE(info.is_use_proxy());
    EXPECT_TRUE(log.has_message("ProxyInfo::load_network_if_list() - WSAIoctl() Error[24]"));
}

TEST(ProxyRoute, FailedProbeLeavesTheTypeUnknownAndProbesAgain) {
    auto source = std::make_shared<FakeNetworkSource>();
    // There is no exception list, so each set_host below ends on the proxy route and has to probe.
    source->proxy = dead_proxy();
    ProxyInfo info = make_proxy_info(source);
    LogCapture log;

    EXPECT_EQ(info.set_host("10.0.0.5", "10.0.0.5"), ProxyInfo::PROXY_TYPE_UNKNOWN);
    // The same host again, on purpose: an unknown type is not kept as a result, so the second call
    // must probe once more.
    EXPECT_EQ(info.set_host("10.0.0.5", "10.0.0.5"), ProxyInfo::PROXY_TYPE_UNKNOWN);
    // An unreachable proxy does not make the route fall back to direct. The route stays as
    // decided, and is_connectable reports the failure.
    EXPECT_TRUE(info.is_use_proxy());
    EXPECT_FALSE(info.is_connectable());
    EXPECT_FALSE(info.is_need_auth_proxy());
    // Nothing to authenticate against: no request, not connectable.
    EXPECT_FALSE(info.auth("alice", "pw"));

    int probes = 0;
    for (const std::string& m : log.messages_at("ERR  ")) {
        // rfind with position 0 can match only at the start of the message, so this tests for a
        // prefix. The rest of the text describes the failure and is left out of the comparison.
        if (m.rfind("ProxyInfo::set_host() - Exception[", 0) == 0) ++probes;
    }
    EXPECT_EQ(probes, 2);
    EXPECT_TRUE(log.has_message("ProxyInfo::set_host() - Connect[Proxy]Proxy[Unknown]"));
}

TEST(ProxyRoute, AuthOnADirectRouteNeedsNoRequest) {
    auto source = std::make_shared<FakeNetworkSource>();
    ProxyInfo info = make_proxy_info(source);
    info.set_host("10.0.0.5", "10.0.0.5");
    // Created after set_host, so that its loading and routing messages are not captured and an
    // empty log means that auth itself wrote nothing.
    LogCapture log;
    // On a direct route true means that there is nothing to authenticate. The name and password
    // are not stored either, as the empty user below shows.
    EXPECT_TRUE(info.auth("alice", "pw"));
    EXPECT_TRUE(log.messages().empty());
    EXPECT_STREQ(info.get_user(), "");
}

}  // namespace
}  // namespace tarnwick
