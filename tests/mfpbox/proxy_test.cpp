// --proxy through a real squid that demands credentials: the proxy password
// comes from a file, the requests go through the proxy, and the password
// shows nowhere.

#include <gtest/gtest.h>

#include "mfpbox_fixture.h"
#include "support/squid_fixture.h"

namespace mfpbox::testing {
namespace {

constexpr const char* kProxyPassword = "Px-canary-8Rt";

TEST_F(MfpboxTest, AuthenticatingProxyWithThePasswordFromAFile) {
    tarnwick::testing::SquidProxy squid(
        tarnwick::testing::SquidProxy::Account{"pat", kProxyPassword});
    std::string error;
    ASSERT_TRUE(squid.start(error)) << error;
    const std::string pass = write_file("proxy-pass", std::string(kProxyPassword) + "\n");

    RunOptions options = on_device(
        {"-vv", "--proxy", "--proxy-user", "pat", "--proxy-password-file", pass, "users"});
    options.env["http_proxy"] = "http://" + squid.address() + "/";
    const RunResult r = run_piped(options);
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_NE(r.out.find("Alice Example"), std::string::npos) << r.out;
    EXPECT_EQ((r.out + r.err).find(kProxyPassword), std::string::npos) << r.err;
    // The probe, the credential test, then the request itself.
    const auto lines = squid.wait_requests(3);
    ASSERT_EQ(lines.size(), 3u) << squid.diagnostics();
    EXPECT_NE(lines[2].find("POST http://" + emulator_.address() + "/SOAP/BoxService pat "),
              std::string::npos)
        << lines[2];

    // Without credentials it says which options give them.
    RunOptions bare = on_device({"--proxy", "users"});
    bare.env["http_proxy"] = options.env["http_proxy"];
    const RunResult refused = run_piped(bare);
    EXPECT_EQ(refused.exit_code, 64) << shown(refused);
    EXPECT_NE(refused.err.find("--proxy-password-file"), std::string::npos) << refused.err;
}

// sync makes clients of its own for its jobs: they reach the device through
// the proxy with the same credentials.
TEST_F(MfpboxTest, SyncThroughAnAuthenticatingProxy) {
    tarnwick::testing::SquidProxy squid(
        tarnwick::testing::SquidProxy::Account{"pat", kProxyPassword});
    std::string error;
    ASSERT_TRUE(squid.start(error)) << error;
    const std::string pass = write_file("proxy-pass", std::string(kProxyPassword) + "\n");
    const std::string dir = (scratch_ / "folder").string();

    RunOptions options = on_device({"--proxy", "--proxy-user", "pat", "--proxy-password-file", pass,
                                    "sync", "--jobs", "2", "fax/1", dir});
    options.env["http_proxy"] = "http://" + squid.address() + "/";
    const RunResult r = run_piped(options);
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_NE(r.out.find("new"), std::string::npos) << r.out;
    EXPECT_EQ((r.out + r.err).find(kProxyPassword), std::string::npos) << r.err;
    bool via_proxy = false;
    // The probe, the credential test, then the requests of the sync.
    for (const std::string& line : squid.wait_requests(3)) {
        via_proxy = via_proxy || line.find("/SOAP/BoxService pat ") != std::string::npos;
    }
    EXPECT_TRUE(via_proxy) << squid.diagnostics();
}

}  // namespace
}  // namespace mfpbox::testing
