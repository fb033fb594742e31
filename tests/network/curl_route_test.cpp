#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "network/curl_route.h"
#include "network/fake_network_source.h"
#include "network/proxy_info_factory.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "tarnwick/network.h"

namespace tarnwick {
namespace {

using testing::FakeNetworkSource;
using testing::LogCapture;
using testing::LoopbackHttpServer;
using testing::NoProxyEnv;
using testing::ScopedEnv;

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// One GET on a handle configured by apply_route; the status, or -1.
long get_through(const ProxyInfo* route, const std::string& url) {
    CURL* h = curl_easy_init();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 5000L);
    apply_route(h, route);
    long status = -1;
    if (curl_easy_perform(h) == CURLE_OK) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(h);
    return status;
}

std::string first_line(const std::string& head) { return head.substr(0, head.find("\r\n")); }

bool has_header(const std::string& head, const std::string& header) {
    return head.find("\r\n" + header + "\r\n") != std::string::npos;
}

// A proxy that wants Basic alice:pw1 ("YWxpY2U6cHcx").
std::string demand_alice(const std::string& head) {
    if (has_header(head, "Proxy-Authorization: Basic YWxpY2U6cHcx")) {
        return LoopbackHttpServer::response(200, "OK");
    }
    return LoopbackHttpServer::response(407, "Proxy Authentication Required",
                                        "Proxy-Authenticate: Basic realm=\"test\"\r\n");
}

std::shared_ptr<FakeNetworkSource> source_for(const LoopbackHttpServer& proxy,
                                              const char* exceptions = nullptr) {
    auto source = std::make_shared<FakeNetworkSource>();
    source->proxy = "127.0.0.1:" + std::to_string(proxy.port());
    if (exceptions != nullptr) source->exceptions = std::string(exceptions);
    return source;
}

// The environment names the proxy, and still nothing reaches it: the route
// is ours alone.
TEST(CurlRoute, DirectIgnoresTheEnvironmentsProxy) {
    LoopbackHttpServer target;
    LoopbackHttpServer proxy;
    const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
    NoProxyEnv clean;
    ScopedEnv env("http_proxy", proxy_url.c_str());

    ProxyInfo direct = make_proxy_info(source_for(proxy, "127.0.0.1"));
    direct.set_host("127.0.0.1", "127.0.0.1");
    ASSERT_FALSE(direct.is_use_proxy());

    const std::string url = "http://127.0.0.1:" + std::to_string(target.port()) + "/x";
    for (const ProxyInfo* route :
         {static_cast<const ProxyInfo*>(nullptr), static_cast<const ProxyInfo*>(&direct)}) {
        SCOPED_TRACE(route == nullptr ? "option off" : "direct route");
        EXPECT_EQ(get_through(route, url), 200);
    }
    EXPECT_EQ(target.requests().size(), 2u);
    EXPECT_TRUE(proxy.requests().empty());
}

TEST(CurlRoute, ProbeAsksTheProxyForTheDevicesRoot) {
    struct Case {
        const char* host;
        const char* ip;
        const char* request_line;
    };
    const Case cases[] = {
        {"printer.test", "10.0.0.5", "GET http://printer.test/ HTTP/1.1"},
        {"printer.test:8081", "10.0.0.5", "GET http://printer.test:8081/ HTTP/1.1"},
        {"10.0.0.5:8082", "10.0.0.5:8082", "GET http://10.0.0.5:8082/ HTTP/1.1"},
        {"10.0.0.5", "10.0.0.5:8083", "GET http://10.0.0.5:8083/ HTTP/1.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        LoopbackHttpServer proxy;
        ProxyInfo info = make_proxy_info(source_for(proxy));
        LogCapture log;
        EXPECT_EQ(info.set_host(c.host, c.ip), ProxyInfo::PROXY_TYPE_NO_AUTH);
        EXPECT_TRUE(info.is_connectable());
        EXPECT_TRUE(log.has_message("ProxyInfo::set_host() - httpStatus[200]"));
        EXPECT_TRUE(log.has_message("ProxyInfo::set_host() - Connect[Proxy]Proxy[No Auth]"));
        const auto heads = proxy.requests();
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_EQ(first_line(heads[0]), c.request_line);
        EXPECT_TRUE(has_header(heads[0], "User-Agent: MFP SoapClient"));
        EXPECT_EQ(heads[0].find("Proxy-Authorization"), std::string::npos);

        // Known now: a later set_host does not probe again.
        info.set_host(c.host, c.ip);
        EXPECT_EQ(proxy.requests().size(), 1u);
    }
}

TEST(CurlRoute, ProxyRouteOverridesNoProxyAndCarriesCredentialsOnceKnown) {
    LoopbackHttpServer open_proxy;
    LoopbackHttpServer auth_proxy(&demand_alice);
    NoProxyEnv clean;
    ScopedEnv env("no_proxy", "127.0.0.1,localhost");

    ProxyInfo open = make_proxy_info(source_for(open_proxy));
    ASSERT_EQ(open.set_host("127.0.0.1:9", "127.0.0.1"), ProxyInfo::PROXY_TYPE_NO_AUTH);
    EXPECT_EQ(get_through(&open, "http://127.0.0.1:9/x"), 200);
    ASSERT_EQ(open_proxy.requests().size(), 2u);
    EXPECT_EQ(first_line(open_proxy.requests()[1]), "GET http://127.0.0.1:9/x HTTP/1.1");
    EXPECT_EQ(open_proxy.requests()[1].find("Proxy-Authorization"), std::string::npos);

    ProxyInfo authed = make_proxy_info(source_for(auth_proxy));
    LogCapture log;
    ASSERT_EQ(authed.set_host("127.0.0.1:9", "127.0.0.1"), ProxyInfo::PROXY_TYPE_AUTH);
    EXPECT_TRUE(authed.is_need_auth_proxy());
    EXPECT_FALSE(authed.is_connectable());
    EXPECT_TRUE(log.has_message("ProxyInfo::set_host() - httpStatus[407]"));
    EXPECT_TRUE(log.has_message("ProxyInfo::set_host() - Connect[Proxy]Proxy[Auth]"));
    EXPECT_EQ(get_through(&authed, "http://127.0.0.1:9/x"), 407);  // nothing kept yet

    EXPECT_FALSE(authed.auth("alice", "wrong-pw"));
    EXPECT_TRUE(authed.is_need_auth_proxy());
    EXPECT_STREQ(authed.get_user(), "");
    EXPECT_STREQ(authed.get_pass(), "");
    EXPECT_TRUE(authed.auth("alice", "pw1"));
    EXPECT_FALSE(authed.is_need_auth_proxy());
    EXPECT_STREQ(authed.get_user(), "alice");
    EXPECT_STREQ(authed.get_pass(), "pw1");

    EXPECT_EQ(get_through(&authed, "http://127.0.0.1:9/x"), 200);
    const auto heads = auth_proxy.requests();
    ASSERT_EQ(heads.size(), 5u);  // probe, plain GET, two tests, GET with credentials
    EXPECT_TRUE(has_header(heads.back(), "Proxy-Authorization: Basic YWxpY2U6cHcx"));
}

}  // namespace
}  // namespace tarnwick
