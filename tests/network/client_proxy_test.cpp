/*
 * Runs the SOAP client against an emulated device with a real squid in between, and judges the
 * route by squid's own access log as well as by the client's answers. The fixture holds the
 * device, the window that receives results and the client; each test starts its own squid and
 * names it in the environment before calling set_server. One test turns the proxy option on and
 * follows a refused and an accepted login through to a user list. The other leaves it off and
 * shows that the same list arrives without squid seeing the request.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mfpemu/emulator.h"
#include "network/fake_network_source.h"
#include "network/proxy_info_factory.h"
#include "support/log_capture.h"
#include "support/recording_window.h"
#include "support/squid_fixture.h"
#include "tarnwick/client.h"

namespace tarnwick {
namespace {

using testing::LogCapture;
using testing::NoProxyEnv;
using testing::RecordingWindow;
using testing::ScopedEnv;
using testing::SquidProxy;

bool contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// The client reads the system proxy from the environment, as an application's
// would; squid stands in for the office proxy in front of the emulated device.
struct ClientProxy : ::testing::Test {
    void SetUp() override {
        emulator.device().add_user(mfpemu::User{"7", "taro", "Taro Yamada", "", "pw"});
        client = std::make_unique<MfpSoapClient>();
        client->set_soap_namespace("http://www.example.com/mfp/boxservice");
        client->set_callback_window_handle(&window);
        client->set_response_timeout_msec(10000);
    }
    // The client was given the window's address, so it is destroyed while the window still exists.
    void TearDown() override { client.reset(); }

    // One user list through the service; true when it arrived with the user.
    bool user_list_arrives() {
        if (!client->start_service(1)) return false;
        const int id = client->service_user_get_list();
        // The result comes through the window and not as a return value: a positive id only says
        // that the request was taken on, and the wait is for one delivered result.
        if (id <= 0 || !window.wait_for(1)) return false;
        client->stop_service();
        const auto result = window.at(0);
        // Matching the id ties the result to this request, and the login name shows that the data
        // came from the emulated device.
        return result.req_id == id && result.result_code == RESULT_CODE_SUCCESS &&
               result.users.size() == 1 &&
               std::string(result.users[0].get_user_login_name()) == "taro";
    }

    mfpemu::Emulator emulator;
    RecordingWindow window;
    NoProxyEnv clean;
    std::unique_ptr<MfpSoapClient> client;
};

TEST_F(ClientProxy, RequestsGoThroughTheProxyOnceItAcceptsTheCredentials) {
    SquidProxy squid(SquidProxy::Account{"alice", "Sq-pass-4410"});
    std::string error;
    ASSERT_TRUE(squid.start(error)) << error;
    const std::string proxy_url = "http://" + squid.address() + "/";
    ScopedEnv env("http_proxy", proxy_url.c_str());
    LogCapture log;

    // The option has to be on before set_server, which fills in the proxy settings only then; the
    // next test shows them left empty without it.
    client->set_proxy_option(true);
    EXPECT_TRUE(client->is_enable_proxy());
    EXPECT_TRUE(log.has_message("MfpSoapClient::set_proxy_option([true])"));
    ASSERT_TRUE(client->set_server(emulator.address().c_str(), false));
    const ProxyInfo& info = client->get_proxy_info();
    EXPECT_STREQ(info.get_host(), emulator.address().c_str());
    EXPECT_TRUE(info.is_use_proxy());
    // Squid was started with an account, so a probe without credentials is turned away and the
    // proxy is classed as needing a login.
    EXPECT_EQ(info.get_proxy_type(), ProxyInfo::PROXY_TYPE_AUTH);
    EXPECT_TRUE(client->is_need_auth_proxy());

    // A wrong password comes first to show that a refusal leaves the client still asking for a
    // login, and that a second attempt can succeed.
    EXPECT_FALSE(client->auth_proxy("alice", "not-it-5521"));
    EXPECT_TRUE(client->is_need_auth_proxy());
    EXPECT_TRUE(client->auth_proxy("alice", "Sq-pass-4410"));
    EXPECT_TRUE(log.has_message("MfpSoapClient::auth_proxy(user[alice], pass[****])"));
    EXPECT_FALSE(client->is_need_auth_proxy());

    ASSERT_TRUE(user_list_arrives());
    // Probe, wrong test, right test, then the SOAP request itself.
    const auto lines = squid.wait_requests(4);
    ASSERT_EQ(lines.size(), 4u) << squid.diagnostics();
    // The log line names the full URL and then the user squid accepted, so a match proves that the
    // request itself carried the credentials. TCP_MISS/200 means that squid fetched the answer
    // from the device and not from its cache.
    const std::string endpoint = "POST http://" + emulator.address() + "/SOAP/BoxService alice ";
    EXPECT_TRUE(contains(lines[3], "TCP_MISS/200")) << lines[3];
    EXPECT_TRUE(contains(lines[3], endpoint)) << lines[3];

    // The capture began before the option was set, so this covers the refused and the accepted
    // password over the whole exchange.
    EXPECT_FALSE(log.contains("Sq-pass-4410")) << log.text();
    EXPECT_FALSE(log.contains("not-it-5521")) << log.text();
}

TEST_F(ClientProxy, OptionOffNeverReachesTheProxy) {
    SquidProxy squid;
    std::string error;
    ASSERT_TRUE(squid.start(error)) << error;
    // Both spellings name a working proxy that needs no login, so the option being off is what
    // keeps the client away from it.
    ScopedEnv env("http_proxy", squid.address().c_str());
    ScopedEnv upper("HTTP_PROXY", squid.address().c_str());

    ASSERT_TRUE(client->set_server(emulator.address().c_str(), false));
    EXPECT_FALSE(client->is_enable_proxy());
    // set_server left the proxy settings as constructed.
    const ProxyInfo& info = client->get_proxy_info();
    EXPECT_STREQ(info.get_host(), "");
    EXPECT_STREQ(info.get_proxy(), "");
    EXPECT_FALSE(info.is_use_proxy());
    EXPECT_FALSE(client->is_need_auth_proxy());
    {
        // The inner scope limits the capture to this one call, which must fail without logging a
        // message.
        LogCapture log;
        EXPECT_FALSE(client->auth_proxy("alice", "pw"));
        EXPECT_TRUE(log.messages().empty());
    }

    ASSERT_TRUE(user_list_arrives());
    EXPECT_GE(emulator.request_count(), 1u);
    // Squid logs requests in the order it finishes them: once a later probe
    // of our own is logged, it must be the only line.
    auto source = std::make_shared<testing::FakeNetworkSource>();
    source->proxy = squid.address();
    ProxyInfo marker = make_proxy_info(source);
    EXPECT_EQ(marker.set_host(emulator.address().c_str(), "127.0.0.1"),
              ProxyInfo::PROXY_TYPE_NO_AUTH);
    // Had the client's request gone through squid, it would have been logged before the probe:
    // there would be two lines, or the first would be a POST. The two checks below catch either
    // case.
    const auto lines = squid.wait_requests(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(contains(lines[0], "GET http://" + emulator.address() + "/ ")) << lines[0];
}

}  // namespace
}  // namespace tarnwick
