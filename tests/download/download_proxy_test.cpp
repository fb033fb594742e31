#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download/download_fixture.h"
#include "network/fake_network_source.h"
#include "support/squid_fixture.h"

namespace tarnwick::testing {
namespace {

using DownloadProxyTest = DownloadTest;

// With the proxy option on and the device behind the proxy, the file is
// fetched through it too, with the credentials the client was given.
TEST_F(DownloadProxyTest, FileComesThroughTheProxyWithItsCredentials) {
    NoProxyEnv clean;
    SquidProxy squid(SquidProxy::Account{"alice", "Sq-pass-7731"});
    std::string error;
    ASSERT_TRUE(squid.start(error)) << error;
    const std::string proxy_url = "http://" + squid.address() + "/";
    ScopedEnv env("http_proxy", proxy_url.c_str());
    client_->set_proxy_option(true);
    ASSERT_TRUE(client_->set_server(emulator_.address().c_str(), false));
    ASSERT_TRUE(client_->get_proxy_info().is_use_proxy());
    ASSERT_TRUE(client_->auth_proxy("alice", "Sq-pass-7731"));

    const int id = download();
    ASSERT_TRUE(jobs_.wait_finals(id));
    auto finals = finals_of(id);
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0].result_code, RESULT_CODE_SUCCESS);
    const mfpemu::DownloadJob job = last_job();
    EXPECT_TRUE(same_bytes(file_bytes(finals[0].local_path), job.file.bytes()));

    // Probe, credential test, three SOAP calls and the file.
    const auto lines = squid.wait_requests(6);
    ASSERT_EQ(lines.size(), 6u) << squid.diagnostics();
    const std::string get = "GET http://" + emulator_.address() + job.path + " alice ";
    std::size_t found = 0;
    for (const std::string& line : lines) {
        if (line.find(get) != std::string::npos) {
            ++found;
            EXPECT_NE(line.find("TCP_MISS/200"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(found, 1u) << get;
}

}  // namespace
}  // namespace tarnwick::testing
