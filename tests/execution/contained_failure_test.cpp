#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "execution/exchange_hook.h"
#include "support/emulated_client.h"
#include "support/log_capture.h"
#include "support/log_waiter.h"

namespace tarnwick::testing {
namespace {

// What an exception escaping the exchange becomes.
struct ThrowCase {
    const char* name;
    exchange_hook::Hook hook;
    const char* message;  // the result's error message and the FATAL line's text
};

void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.name; }

class ExchangeExceptionTest : public EmulatedClientTest,
                              public ::testing::WithParamInterface<ThrowCase> {
  protected:
    void TearDown() override {
        EmulatedClientTest::TearDown();
        exchange_hook::set(nullptr);
    }
};

TEST_P(ExchangeExceptionTest, EndsTheRequestWithOneClientErrorResult) {
    const ThrowCase& c = GetParam();
    LogCapture log;
    exchange_hook::set(c.hook);
    start();
    const int id = client_->service_user_get_list();
    ASSERT_TRUE(window_.wait_for(1));
    // A second request shows that the worker lives on, and that nothing
    // else came for the first one.
    exchange_hook::set(nullptr);
    ASSERT_GT(client_->service_user_get_list(), 0);
    ASSERT_TRUE(window_.wait_for(2));

    const DeliveredResult first = window_.at(0);
    EXPECT_EQ(first.req_id, id);
    EXPECT_EQ(first.result_code, RESULT_CODE_CLIENT_ERROR);
    EXPECT_EQ(first.error_code, SOAP_RESULT_CODE_CLIENT_ERROR);
    EXPECT_EQ(first.error_msg, c.message);
    EXPECT_EQ(window_.at(1).result_code, RESULT_CODE_SUCCESS);
    EXPECT_EQ(emulator_.request_count(), 1u);
    EXPECT_TRUE(log.has_message(std::string("SoapThread::create_ExceptionResult(_com_error) "
                                            "COM-ERROR: ") +
                                c.message));
}

INSTANTIATE_TEST_SUITE_P(
    Thrown, ExchangeExceptionTest,
    ::testing::Values(ThrowCase{"bad_alloc", [](const RequestInfo&) { throw std::bad_alloc(); },
                                "Ran out of memory"},
                      ThrowCase{"runtime_error",
                                [](const RequestInfo&) { throw std::runtime_error("broken"); },
                                "broken"},
                      // Not a std::exception: it leaves the exchange and the
                      // worker's loop ends the request.
                      ThrowCase{"int", [](const RequestInfo&) { throw 7; }, "Unspecified error"}),
    [](const ::testing::TestParamInfo<ThrowCase>& info) { return info.param.name; });

// Something that throws once a request's final result is out: the request
// has ended with that result, and nothing more comes for it, to a window or
// to a thread that waits for it.
class ThrowAfterFinalTest : public EmulatedClientTest,
                            public ::testing::WithParamInterface<ThrowCase> {
  protected:
    void TearDown() override {
        EmulatedClientTest::TearDown();
        exchange_hook::set_after(nullptr);
    }
};

TEST_P(ThrowAfterFinalTest, TheFinalResultStaysTheOnlyOne) {
    LogCapture log;
    exchange_hook::set_after(GetParam().hook);
    start();
    const int first = client_->service_user_get_list();
    const int second = client_->service_user_get_list();
    {
        SyncClient sync(*client_);
        const std::unique_ptr<ResultInfo> waited =
            sync.call([](MfpSoapClient& c) { return c.service_user_get_list(); });
        ASSERT_NE(waited, nullptr);
        EXPECT_EQ(waited->get_result_code(), RESULT_CODE_SUCCESS);
    }
    client_->stop_service();  // every delivery has ended
    ASSERT_EQ(window_.count(), 2u);
    EXPECT_EQ(window_.at(0).req_id, first);
    EXPECT_EQ(window_.at(0).result_code, RESULT_CODE_SUCCESS);
    EXPECT_EQ(window_.at(1).req_id, second);
    EXPECT_EQ(window_.at(1).result_code, RESULT_CODE_SUCCESS);
    EXPECT_EQ(emulator_.request_count(), 3u);
    for (const std::string& line : log.messages()) {
        EXPECT_EQ(line.find("COM-ERROR"), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Thrown, ThrowAfterFinalTest,
    ::testing::Values(ThrowCase{"bad_alloc", [](const RequestInfo&) { throw std::bad_alloc(); },
                                ""},
                      ThrowCase{"runtime_error",
                                [](const RequestInfo&) { throw std::runtime_error("after"); }, ""},
                      ThrowCase{"int", [](const RequestInfo&) { throw 7; }, ""}),
    [](const ::testing::TestParamInfo<ThrowCase>& info) { return info.param.name; });

// A callback that throws what it is told to, for the first result only.
class ThrowingCallback : public Callback {
  public:
    explicit ThrowingCallback(bool standard) : standard_(standard) {}
    void operator()(ResultInfo& result) const override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ids_.push_back(result.get_req_id());
        }
        if (calls_++ != 0) return;
        if (standard_) throw std::runtime_error("handler failed");
        throw 42;
    }
    std::vector<int> ids() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return ids_;
    }

  private:
    const bool standard_;
    mutable std::atomic<int> calls_{0};
    mutable std::mutex mutex_;
    mutable std::vector<int> ids_;
};

TEST(CallbackContainedTest, ThrowingFinalResultIsLoggedAndTheWorkerGoesOn) {
    for (bool standard : {true, false}) {
        SCOPED_TRACE(standard ? "std::runtime_error" : "int");
        mfpemu::Emulator emu;
        ThrowingCallback callback(standard);
        LogWaiter waiter;
        LogCapture log;
        MfpSoapClient client;
        ASSERT_TRUE(client.set_server(emu.address().c_str(), false));
        client.set_soap_namespace("urn:box");
        client.set_callback(callback);
        ASSERT_TRUE(client.start_service(1));
        const int first = client.service_user_get_list();
        const int second = client.service_user_get_list();
        ASSERT_TRUE(waiter.wait_for("SoapThread::simple_soap() OK", 2));
        client.stop_service();
        EXPECT_EQ(callback.ids(), (std::vector<int>{first, second}));
        const std::string line = standard ? "SoapThread::deliver() callback of reqID[" +
                                                std::to_string(first) + "] threw: handler failed"
                                          : "SoapThread::deliver() callback of reqID[" +
                                                std::to_string(first) +
                                                "] threw a non-standard exception";
        EXPECT_TRUE(log.has_message(line));
        EXPECT_EQ(log.messages_at("ERR  ").size(), 1u);
    }
}

// Without a callback or a window every result is dropped; that is said once
// per client, at WARN, naming the setters.
TEST(UnreceivedResultTest, IsSaidOncePerClient) {
    mfpemu::Emulator emu;
    LogCapture log;
    LogWaiter waiter;
    for (int round = 0; round < 2; ++round) {
        MfpSoapClient client;
        ASSERT_TRUE(client.set_server(emu.address().c_str(), false));
        client.set_soap_namespace("urn:box");
        ASSERT_TRUE(client.start_service(1));
        client.service_user_get_list();
        client.service_user_get_list();
        ASSERT_TRUE(waiter.wait_for("SoapThread::simple_soap() OK", 2 * (round + 1)));
    }
    std::size_t warnings = 0;
    for (const std::string& line : log.messages_at("WARN ")) {
        if (line.find("no callback or window set") != std::string::npos) {
            ++warnings;
            EXPECT_NE(line.find("MfpSoapClient::set_callback()"), std::string::npos);
            EXPECT_NE(line.find("MfpSoapClient::set_callback_window_handle()"), std::string::npos);
        }
    }
    EXPECT_EQ(warnings, 2u);  // one per client
}

// With the proxy option off, the server may be set while requests run; the
// worker takes the address with each request.
class ServerWhileRunningTest : public EmulatedClientTest {};

TEST_F(ServerWhileRunningTest, SetServerRacesWithNoRequest) {
    constexpr int kRequests = 300;
    start();
    std::vector<int> ids;
    for (int i = 0; i < kRequests; ++i) ids.push_back(client_->service_user_get_list());
    // The application's thread names the server again and again while the
    // worker performs the queued requests.
    const std::string address = emulator_.address();
    std::size_t sets = 0;
    while (window_.count() < static_cast<std::size_t>(kRequests) && sets < 1000000) {
        ASSERT_TRUE(client_->set_server(address.c_str(), false));
        ++sets;
    }
    ASSERT_TRUE(window_.wait_for(kRequests, std::chrono::seconds(60)));
    std::vector<int> delivered;
    for (const DeliveredResult& r : window_.results()) {
        EXPECT_EQ(r.result_code, RESULT_CODE_SUCCESS);
        delivered.push_back(r.req_id);
    }
    EXPECT_EQ(delivered, ids);  // each once, in order
}

}  // namespace
}  // namespace tarnwick::testing
