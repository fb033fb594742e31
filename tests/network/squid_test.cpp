/*
 * Exercises ProxyInfo against squid, once open and once demanding a password, with a loopback HTTP
 * server as the device behind it. Each case starts squid, builds a ProxyInfo from a fake network
 * source that names squid's address, lets set_host probe the route and then tries auth. The
 * outcome is checked from several sides: the ProxyInfo's flags, the captured log and squid's own
 * request lines. Those lines accumulate over a case, so each step waits for one more than the step
 * before.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "network/curl_route.h"
#include "network/fake_network_source.h"
#include "network/proxy_info_factory.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/squid_fixture.h"
#include "tarnwick/network.h"

namespace tarnwick {
namespace {

using testing::FakeNetworkSource;
using testing::LogCapture;
using testing::LoopbackHttpServer;
using testing::SquidProxy;

// Returning the full byte count tells libcurl that the body was consumed; a smaller number would
// abort the transfer with a write error.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// A GET of /marker on the route the ProxyInfo decided. Squid logs requests in
// the order it finishes them, so once the marker's line is there, any request
// made before it would be there too.
long get_marker(const ProxyInfo& route, const LoopbackHttpServer& target) {
    CURL* h = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(target.port()) + "/marker";
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 5000L);
    apply_route(h, &route);
    // Stays -1 when the transfer itself fails, so comparing with 200 catches a dead route as well
    // as a 407.
    long status = -1;
    if (curl_easy_perform(h) == CURLE_OK) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(h);
    return status;
}

bool contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

struct SquidCase : ::testing::Test {
    LoopbackHttpServer target;
    std::string host = "127.0.0.1:" + std::to_string(target.port());
    std::string root_url = "GET http://" + host + "/ ";

    std::unique_ptr<ProxyInfo> proxy_info_for(const SquidProxy& squid) {
        auto source = std::make_shared<FakeNetworkSource>();
        source->proxy = squid.address();
        source->add_interface("127.0.0.1", "255.0.0.0");  // no "<local>": not consulted
        return std::make_unique<ProxyInfo>(make_proxy_info(source));
    }
};

TEST_F(SquidCase, OpenProxyIsUsableAtOnce) {
    SquidProxy squid;
    std::string error;
    ASSERT_TRUE(squid.start(error)) << error;
    auto info = proxy_info_for(squid);
    LogCapture log;

    // set_host sends a GET of the root through the proxy itself, and the 200 classes the proxy as
    // open.
    EXPECT_EQ(info->set_host(host.c_str(), "127.0.0.1"), ProxyInfo::PROXY_TYPE_NO_AUTH);
    EXPECT_TRUE(info->is_use_proxy());
    EXPECT_TRUE(info->is_connectable());
    EXPECT_FALSE(info->is_need_auth_proxy());
    EXPECT_TRUE(log.has_message("ProxyInfo::set_host() - httpStatus[200]"));
    EXPECT_TRUE(log.has_message("ProxyInfo::set_host() - Connect[Proxy]Proxy[No Auth]"));

    auto lines = squid.wait_requests(1);
    ASSERT_EQ(lines.size(), 1u) << squid.diagnostics();
    EXPECT_TRUE(contains(lines[0], "TCP_MISS/200")) << lines[0];
    EXPECT_TRUE(contains(lines[0], root_url)) << lines[0];
    const auto heads = target.requests();
    ASSERT_EQ(heads.size(), 1u);
    // The leading line break anchors the match to the start of a header line.
    EXPECT_TRUE(contains(heads[0], "\r\nUser-Agent: MFP SoapClient\r\n")) << heads[0];
    EXPECT_TRUE(contains(heads[0], "\r\nVia: ")) << heads[0];  // squid forwarded it

    // Nothing to test: true, and no request reaches the proxy.
    EXPECT_TRUE(info->auth("alice", "unused"));
    EXPECT_EQ(get_marker(*info, target), 200);
    lines = squid.wait_requests(2);
    // The probe and the marker make two lines; a request sent by auth would have taken index 1.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(contains(lines[1], "/marker")) << lines[1];
}

TEST_F(SquidCase, ProxyDemandingCredentials) {
    // Distinctive strings, because the end of the test searches the whole log for both.
    const std::string good = "Sq-pass-7731";
    const std::string bad = "wrong-pass-2219";
    SquidProxy squid(SquidProxy::Account{"alice", good});
    std::string error;
    ASSERT_TRUE(squid.start(error)) << error;
    auto info = proxy_info_for(squid);
    LogCapture log;

    // The probe carries no credentials, so squid refuses it: the proxy is in use but not yet
    // connectable.
    EXPECT_EQ(info->set_host(host.c_str(), "127.0.0.1"), ProxyInfo::PROXY_TYPE_AUTH);
    EXPECT_TRUE(info->is_use_proxy());
    EXPECT_TRUE(info->is_auth_proxy());
    EXPECT_FALSE(info->is_connectable());
    EXPECT_TRUE(info->is_need_auth_proxy());
    EXPECT_TRUE(log.has_message("ProxyInfo::set_host() - httpStatus[407]"));
    EXPECT_TRUE(log.has_message("ProxyInfo::set_host() - Connect[Proxy]Proxy[Auth]"));
    auto lines = squid.wait_requests(1);
    ASSERT_EQ(lines.size(), 1u) << squid.diagnostics();
    EXPECT_TRUE(contains(lines[0], "TCP_DENIED/407")) << lines[0];

    // Wrong credentials: the 407 line, nothing stored.
    EXPECT_FALSE(info->auth("alice", bad.c_str()));
    // The capture began before set_host, so this whole-list comparison also requires that the
    // probe's 407 was not logged as an error.
    EXPECT_EQ(log.messages_at("ERR  "),
              std::vector<std::string>{"ProxyInfo::auth() - HttpStatus[407] Failed"});
    EXPECT_STREQ(info->get_user(), "");
    EXPECT_STREQ(info->get_pass(), "");
    EXPECT_TRUE(info->is_need_auth_proxy());
    lines = squid.wait_requests(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(contains(lines[1], "TCP_DENIED/407")) << lines[1];
    // The user name in squid's line proves that the credentials were really sent, unlike in the
    // bare probe.
    EXPECT_TRUE(contains(lines[1], " alice ")) << lines[1];

    // Right credentials: kept, and the device is reachable through squid.
    EXPECT_TRUE(info->auth("alice", good.c_str()));
    EXPECT_STREQ(info->get_user(), "alice");
    EXPECT_EQ(info->get_pass(), good);
    EXPECT_TRUE(info->is_connectable());
    EXPECT_FALSE(info->is_need_auth_proxy());
    EXPECT_TRUE(log.has_message("ProxyInfo::auth() - HttpStatus[200] OK"));
    // This line bears set_host's name, yet the user is first known in auth.
    EXPECT_TRUE(log.has_message("ProxyInfo::set_host() - proxy[" + squid.address() +
                                "] user[alice]pass[****]"));
    lines = squid.wait_requests(3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(contains(lines[2], "TCP_MISS/200")) << lines[2];
    EXPECT_TRUE(contains(lines[2], root_url + "alice ")) << lines[2];

    // A second test needs no request: the next line squid writes is the
    // marker's, sent with the kept credentials.
    EXPECT_TRUE(info->auth("mallory", "other"));
    EXPECT_STREQ(info->get_user(), "alice");
    EXPECT_EQ(get_marker(*info, target), 200);
    lines = squid.wait_requests(4);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(contains(lines[3], "TCP_MISS/200")) << lines[3];
    EXPECT_TRUE(contains(lines[3], "/marker alice ")) << lines[3];

    // No password reaches the log at any level.
    EXPECT_FALSE(log.contains(good)) << log.text();
    EXPECT_FALSE(log.contains(bad)) << log.text();
}

}  // namespace
}  // namespace tarnwick
