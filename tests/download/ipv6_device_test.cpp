// A device on the IPv6 loopback, named by its address or by a name that has
// only an IPv6 address: the real exchange, a download and the https key pin.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "mfpemu/emulator.h"
#include "network/name_lookup.h"
#include "support/log_capture.h"
#include "tarnwick/client.h"
#include "tarnwick/network.h"

namespace tarnwick {
namespace {

using testing::LogCapture;

// A file that cannot be opened gives an empty string, not an error, so a wrong path shows up as a
// size that does not match.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The Host header of a recorded request.
std::string host_header(const mfpemu::RequestRecord& r) {
    // Compares the name exactly, including its case, and takes the first match. A request without
    // the header gives an empty string.
    for (const auto& [name, value] : r.headers) {
        if (name == "Host") return value;
    }
    return "";
}

// Port 0 lets the system pick a free port; the tests read the real one back from the emulator.
mfpemu::EmulatorOptions on_ipv6(bool tls) {
    mfpemu::EmulatorOptions options("::1", 0);
    options.tls = tls;
    return options;
}

// Gives each test a download directory of its own and puts back the name lookup, which is shared
// by the whole process.
class Ipv6DeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarnwick-ipv6-XXXXXX").string();
        // mkdtemp writes the real name over the XXXXXX in place, so it needs a writable buffer,
        // and pattern holds the finished path afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // Repeated here because a failed ASSERT leaves a test before its own reset, and the fake
        // lookup would then reach later tests.
        set_name_lookup(nullptr);
        // With an error code, remove_all reports a failed cleanup there instead of throwing out of
        // TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // A started client for the device named `server`.
    std::unique_ptr<MfpSoapClient> client_for(const mfpemu::Emulator& device,
                                              const std::string& server, bool https) {
        auto client = std::make_unique<MfpSoapClient>();
        // EXPECT rather than ASSERT throughout: ASSERT returns without a value, which a function
        // returning a client cannot do.
        EXPECT_TRUE(client->set_server(server.c_str(), https));
        if (https) {
            // The pin is taken from this very emulator, so the https case connects to a key that
            // is known in advance.
            EXPECT_TRUE(client->set_pinned_public_key(device.tls_pin().c_str()));
        }
        client->set_soap_namespace("http://www.example.com/mfp/boxservice");
        client->set_download_dir(dir_.c_str());
        client->set_download_check_interval_msec(10);
        client->set_response_timeout_msec(10000);
        EXPECT_TRUE(client->start_service(1));
        return client;
    }

    std::string dir_;
};

TEST_F(Ipv6DeviceTest, ExchangeAndDownloadReachTheDeviceAtItsIpv6Address) {
    struct Case {
        const char* what;
        bool tls;
        bool by_name;  // a name whose only address is ::1
    };
    const Case cases[] = {
        {"address", false, false},
        {"IPv6-only name", false, true},
        {"address over https", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new emulator for each case, so its request lists hold that case's requests alone and
        // the counts below are exact.
        mfpemu::Emulator device(on_ipv6(c.tls));
        mfpemu::Document report = mfpemu::Document::named("report");
        report.page_count = 2;
        mfpemu::Box box;
        box.number = "1";
        ASSERT_TRUE(device.device().add_box(box));
        ASSERT_TRUE(device.device().add_document(mfpemu::BoxKind::User, "1", report));
        device.device().add_user(mfpemu::User{"alice", "alice", "alice", "alice", "alice"});

        std::string server = device.address();  // "[::1]:PORT"
        // Searching from position 0 only makes rfind a test for the prefix: it gives 0 or npos.
        ASSERT_EQ(server.rfind("[::1]:", 0), 0u) << server;
        const std::string port = std::to_string(device.port());
        if (c.by_name) {
            // Set before the client is made, since the client is given the name as its server.
            // Every other name resolves to nothing, and printer6 has no IPv4 address to fall back
            // on.
            set_name_lookup([](const std::string& name) {
                return name == "printer6" ? std::vector<std::string>{"::1"}
                                          : std::vector<std::string>{};
            });
            // A name holds no colons, so unlike the address it needs no brackets before the port.
            server = "printer6:" + port;
        }
        LogCapture log;
        auto client = client_for(device, server, c.tls);
        // The bare address, without brackets, also when the server was given as a name.
        EXPECT_STREQ(client->get_server().get_ip(), "::1");

        SyncClient sync(*client);
        std::unique_ptr<ResultInfo> users =
            sync.call([](MfpSoapClient& m) { return m.service_user_get_list(); });
        ASSERT_NE(users, nullptr);
        ASSERT_EQ(users->get_result_code(), RESULT_CODE_SUCCESS) << log.text();
        // A cast to a reference throws std::bad_cast if the result is of another class, which
        // fails the test.
        const auto& list = dynamic_cast<const ResultInfo_UserList&>(*users);
        ASSERT_EQ(list.get_list().size(), 1u);
        EXPECT_STREQ(list.get_info_at(0).get_user_login_name(), "alice");

        std::unique_ptr<ResultInfo> result = sync.call([](MfpSoapClient& m) {
            return m.service_doc_download(BoxHandle(BOX_TYPE_USER, "1", ""), IMAGE_TYPE_PDF,
                                          "report", 2);
        });
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->get_result_code(), RESULT_CODE_SUCCESS) << log.text();
        const auto& download = dynamic_cast<const ResultInfo_Download&>(*result);
        const std::vector<mfpemu::RequestRecord> gets = device.file_requests();
        ASSERT_EQ(gets.size(), 1u);
        // Compares the sizes only, not the contents.
        EXPECT_EQ(file_bytes(download.get_local_file_path()).size(),
                  device.device().download_jobs().back().file.size);
        // Every request named the device by its address, in brackets; the
        // job's file server is the device of the request.
        for (const mfpemu::RequestRecord& r : device.requests()) {
            // In the name case too the header carries the address, not "printer6".
            EXPECT_EQ(host_header(r), "[::1]:" + port) << r.method;
        }
        EXPECT_EQ(host_header(gets[0]), "[::1]:" + port);
        EXPECT_TRUE(log.contains("HttpClient::connect(server[[::1]:" + port + "])")) << log.text();
        set_name_lookup(nullptr);
    }
}

// Fetches the pin over a bracketed address and compares it with the emulator's own, then checks
// that malformed names are refused.
TEST_F(Ipv6DeviceTest, TheKeyPinOfADeviceAtAnIpv6Address) {
    mfpemu::Emulator device(on_ipv6(true));
    std::string error;
    EXPECT_EQ(fetch_public_key_pin(device.address().c_str(), nullptr, 10000, error),
              device.tls_pin())
        << error;
    // In turn: a bracket never closed, a port above 65535, and an unclosed bracket with a port
    // behind it.
    for (const char* bad : {"[::1", "[::1]:99999", "[::2:80"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(fetch_public_key_pin(bad, nullptr, 10000, error), "");
        // The same string is passed in each time, so the exact match also shows that an older
        // message is replaced, not added to.
        EXPECT_EQ(error, std::string("invalid server name [") + bad + "]");
    }
}

}  // namespace
}  // namespace tarnwick
