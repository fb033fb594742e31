#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/keep_alive_server.h"
#include "support/recording_window.h"
#include "tarnwick/client.h"

namespace tarnwick {
namespace {

using testing::KeepAliveServer;
using testing::RecordingWindow;

const char kUserList[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<SOAP-ENV:Body><m:getUserListResponse xmlns:m=\"urn:box\"><USER_INFO_LIST>"
    "<UserCount>1</UserCount><UserInfo><UserID>1</UserID><UserLoginName>al</UserLoginName>"
    "<UserName>Al</UserName><UserNameKana>AL</UserNameKana></UserInfo>"
    "</USER_INFO_LIST></m:getUserListResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";

class KeepAlive : public ::testing::Test {
  protected:
    void start(const std::string& address, bool keep_alive) {
        client_.reset();
        window_ = std::make_unique<RecordingWindow>();
        client_ = std::make_unique<MfpSoapClient>();
        ASSERT_TRUE(client_->set_server(address.c_str(), false));
        client_->set_soap_namespace("urn:box");
        client_->set_callback_window_handle(window_.get());
        client_->set_response_timeout_msec(10000);
        client_->set_keep_alive(keep_alive);
        ASSERT_TRUE(client_->start_service(1));
    }
    // Sends n user-list requests one after the other, each after the result
    // of the one before, and gives the result codes in order. With `closing`,
    // each request after the first waits until that device has closed the
    // connection of the one before, so that the close is seen before the send
    // (a request that goes out on a connection the device is closing ends with
    // its error by design, and would make the outcome depend on timing).
    std::vector<RESULT_CODE> run(int n, const KeepAliveServer* closing = nullptr) {
        std::vector<RESULT_CODE> codes;
        for (int i = 0; i < n; ++i) {
            if (closing != nullptr && i > 0) {
                EXPECT_TRUE(closing->wait_for_closes(i, std::chrono::seconds(10)));
            }
            const std::size_t before = window_->count();
            EXPECT_GT(client_->service_user_get_list(), 0);
            EXPECT_TRUE(window_->wait_for(before + 1));
        }
        for (const auto& result : window_->results()) codes.push_back(result.result_code);
        return codes;
    }
    void TearDown() override { client_.reset(); }

    std::unique_ptr<RecordingWindow> window_;  // outlives the client
    std::unique_ptr<MfpSoapClient> client_;
};

// Every request reaches the device once and gets one result, whatever the
// device does with the connection.
TEST_F(KeepAlive, EveryRequestOnceWhateverTheDeviceDoesWithTheConnection) {
    const auto S = RESULT_CODE_SUCCESS;
    const auto E = RESULT_CODE_CLIENT_ERROR;
    struct Case {
        const char* name;
        bool keep_alive;
        KeepAliveServer::Plan plan;
        std::vector<RESULT_CODE> codes;
        int connections;           // at least, when negative
        bool closes_each = false;  // the device closes every connection after its answer
    };
    const Case cases[] = {
        {"kept", true, nullptr, {S, S, S, S, S}, 1},
        {"off by default", false, nullptr, {S, S, S}, 3},
        {"device closes after every answer",
         true,
         [](int) { return KeepAliveServer::ANSWER_AND_CLOSE; },
         {S, S, S, S},
         4,
         true},
        {"device drops the kept connection after every answer",
         true,
         [](int) { return KeepAliveServer::ANSWER_THEN_DROP; },
         {S, S, S, S},
         4,
         true},
        // The request went out whole on the kept connection: it is not sent
        // again, and the next one goes on a new connection. (libcurl may open
        // a connection for a resend before it finds the body cannot be sent
        // again; nothing reaches the device on it.)
        {"device closes the kept connection mid-request",
         true,
         [](int n) { return n == 1 ? KeepAliveServer::CLOSE_UNANSWERED : KeepAliveServer::ANSWER; },
         {S, E, S, S},
         -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeepAliveServer device(kUserList, c.plan);
        start(device.address(), c.keep_alive);
        EXPECT_EQ(run(static_cast<int>(c.codes.size()), c.closes_each ? &device : nullptr),
                  c.codes);
        EXPECT_EQ(device.requests().size(), c.codes.size());
        if (c.connections < 0) {
            EXPECT_GE(device.connections(), -c.connections);
        } else {
            EXPECT_EQ(device.connections(), c.connections);
        }
        client_.reset();
    }
}

// A kept connection is never used for another server, nor again after the
// client went to another server and came back.
TEST_F(KeepAlive, NeverAcrossAChangeOfServer) {
    KeepAliveServer first(kUserList, nullptr);
    KeepAliveServer second(kUserList, nullptr);
    start(first.address(), true);
    run(2);
    ASSERT_TRUE(client_->set_server(second.address().c_str(), false));
    run(2);
    ASSERT_TRUE(client_->set_server(first.address().c_str(), false));
    const std::vector<RESULT_CODE> codes = run(1);
    EXPECT_EQ(codes, std::vector<RESULT_CODE>(5, RESULT_CODE_SUCCESS));
    EXPECT_EQ(first.requests().size(), 3u);
    EXPECT_EQ(second.requests().size(), 2u);
    EXPECT_EQ(first.connections(), 2);
    EXPECT_EQ(second.connections(), 1);
}

}  // namespace
}  // namespace tarnwick
