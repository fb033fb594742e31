// https through the system proxy: every exchange and the file go through a
// CONNECT tunnel, so the proxy sees the device's address and nothing else.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "download/job_window.h"
#include "mfpemu/emulator.h"
#include "network/fake_network_source.h"
#include "support/squid_fixture.h"
#include "tarnwick/client.h"

namespace tarnwick::testing {
namespace {

TEST(HttpsProxy, ExchangesAndTheFileGoThroughAConnectTunnel) {
    NoProxyEnv clean;
    SquidProxy squid(SquidProxy::Account{"alice", "Sq-pass-7731"});
    std::string error;
    ASSERT_TRUE(squid.start(error)) << error;
    const std::string proxy_url = "http://" + squid.address() + "/";
    ScopedEnv env("http_proxy", proxy_url.c_str());

    mfpemu::EmulatorOptions options;
    options.tls = true;
    mfpemu::Emulator device(options);
    mfpemu::Box box;
    box.number = "1";
    ASSERT_TRUE(device.device().add_box(box));
    ASSERT_TRUE(device.device().add_document(mfpemu::BoxKind::User, "1",
                                             mfpemu::Document::named("report")));
    std::string dir = (std::filesystem::temp_directory_path() / "tarnwick-tls-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);

    JobWindow jobs;
    {
        MfpSoapClient client;
        client.set_proxy_option(true);
        ASSERT_TRUE(client.set_server(device.address().c_str(), true));
        ASSERT_TRUE(client.get_proxy_info().is_use_proxy());
        ASSERT_TRUE(client.auth_proxy("alice", "Sq-pass-7731"));
        ASSERT_TRUE(client.set_account(true, "bob", "device-pass-5512"));
        ASSERT_TRUE(client.set_pinned_public_key(device.tls_pin().c_str()));
        client.set_soap_namespace("http://www.example.com/mfp/boxservice");
        client.set_download_dir(dir.c_str());
        client.set_download_check_interval_msec(10);
        client.set_callback_window_handle(&jobs);
        client.set_response_timeout_msec(10000);
        ASSERT_TRUE(client.start_service(1));

        // The key is read through the tunnel too.
        EXPECT_EQ(
            fetch_public_key_pin(device.address().c_str(), &client.get_proxy_info(), 10000, error),
            device.tls_pin())
            << error;
        const int id = client.service_doc_download(BoxHandle(BOX_TYPE_USER, "1", ""),
                                                   IMAGE_TYPE_PDF, "report", 1);
        ASSERT_GT(id, 0);
        ASSERT_TRUE(jobs.wait_finals(id));
        EXPECT_EQ(jobs.results().back().result_code, RESULT_CODE_SUCCESS)
            << jobs.results().back().error_msg;
    }
    std::filesystem::remove_all(dir);
    EXPECT_EQ(device.file_requests().size(), 1u);

    // Probe, credential test, the pin, three SOAP calls and the file: the last
    // five as tunnels to the device, with the proxy's credentials.
    const auto lines = squid.wait_requests(7);
    std::size_t tunnels = 0;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("POST"), std::string::npos) << line;
        EXPECT_EQ(line.find("/SOAP/BoxService"), std::string::npos) << line;
        if (line.find("CONNECT " + device.address() + " alice ") != std::string::npos) ++tunnels;
    }
    EXPECT_EQ(tunnels, 5u) << squid.diagnostics();
}

}  // namespace
}  // namespace tarnwick::testing
