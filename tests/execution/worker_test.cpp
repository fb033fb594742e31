#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "mfpemu/emulator.h"
#include "platform/clock.h"
#include "support/emulated_client.h"
#include "support/log_capture.h"
#include "support/log_waiter.h"

namespace tarnwick {
namespace {

using mfpemu::Misbehaviour;
using testing::EmulatedClientTest;
using testing::LogCapture;
using testing::LogWaiter;

using Workers = EmulatedClientTest;

// Messages of the log lines written by this thread (mine) or by others.
std::vector<std::string> messages_by_thread(const LogCapture& log, bool mine) {
    const std::string tid = std::to_string(current_thread_id());
    std::vector<std::string> out;
    for (const std::string& line : log.raw_lines()) {
        // "[LEVEL][ tid][time] message"
        std::size_t open = line.find('[', 1);
        std::size_t close = line.find(']', open);
        std::string field = line.substr(open + 1, close - open - 1);
        field.erase(0, field.find_first_not_of(' '));
        std::size_t message = line.find("] ", line.find(']', close + 1));
        if ((field == tid) == mine) out.push_back(line.substr(message + 2));
    }
    return out;
}

TEST_F(Workers, CancelWaitingRequestNeverRuns) {
    start();
    window_.hold();
    int first = client_->service_user_get_list();
    ASSERT_TRUE(window_.wait_for(1));  // the worker is now held in the delivery
    int second = client_->service_user_get_list();
    int third = client_->service_user_get_list();
    {
        LogCapture log;
        EXPECT_TRUE(client_->cancel_request(second));
        EXPECT_TRUE(log.has_message("RequestQueue::cancel() - OK"));
        EXPECT_FALSE(log.contains("ThreadControler::cancel_request"));
    }
    window_.release();
    ASSERT_TRUE(window_.wait_for(2));
    EXPECT_EQ(window_.at(0).req_id, first);
    EXPECT_EQ(window_.at(1).req_id, third);
    client_->stop_service();
    EXPECT_EQ(window_.count(), 2u);
    EXPECT_EQ(emulator_.request_count(), 2u);
}

TEST_F(Workers, CancelRunningRequestStillDelivers) {
    // The answer is slow and the delivery held, so the request is surely the
    // worker's current one when the cancel comes.
    emulator_.arm(Misbehaviour::delayed(std::chrono::milliseconds(300)));
    window_.hold();
    start();
    int id = client_->service_user_get_list();
    ASSERT_TRUE(emulator_.wait_for_request(1, std::chrono::seconds(10)).has_value());
    LogCapture log;
    EXPECT_TRUE(client_->cancel_request(id));
    EXPECT_TRUE(log.has_message("RequestQueue::cancel() - NG"));
    EXPECT_TRUE(log.has_message("RequestInfo::set_cancel(true)"));
    EXPECT_TRUE(log.has_message("SoapThread::cancel_request() OK"));
    EXPECT_TRUE(log.has_message("MfpSoapClient::cancel_request() OK"));
    window_.release();
    ASSERT_TRUE(window_.wait_for(1));
    EXPECT_EQ(window_.at(0).req_id, id);
    EXPECT_EQ(window_.at(0).result_code, RESULT_CODE_SUCCESS);
}

TEST_F(Workers, CancelUnknownNumber) {
    start();
    LogCapture log;
    EXPECT_FALSE(client_->cancel_request(42));
    EXPECT_EQ(messages_by_thread(log, true),
              (std::vector<std::string>{
                  "### SOAP-API: MfpSoapClient::cancel_request(id[42])",
                  "RequestQueue::cancel(id[42])",
                  "RequestQueue::cancel() - NG",
                  "ThreadControler::cancel_request(id[42])",
                  "SoapThread::cancel_request(id[42])",
                  "ThreadControler::cancel_request() NG",
                  "MfpSoapClient::cancel_request() NG",
              }));
}

TEST_F(Workers, QueuedRequestsWaitForTheNextStart) {
    start();
    window_.hold();
    int first = client_->service_user_get_list();
    ASSERT_TRUE(window_.wait_for(1));
    int second = client_->service_user_get_list();
    int third = client_->service_user_get_list();

    // Let the held delivery go only once stop_service waits for the worker, so
    // the worker meets the stop signal with two requests still queued.
    LogWaiter waiter;
    std::thread releaser([&] {
        waiter.wait_for("SoapThread::stop() ... waiting for thread (max:5000msec)");
        window_.release();
    });
    client_->stop_service();
    releaser.join();
    EXPECT_EQ(window_.count(), 1u);
    EXPECT_EQ(emulator_.request_count(), 1u);
    EXPECT_EQ(client_->service_user_get_list(), -1);

    start();
    ASSERT_TRUE(window_.wait_for(3));
    EXPECT_EQ(window_.at(0).req_id, first);
    EXPECT_EQ(window_.at(1).req_id, second);
    EXPECT_EQ(window_.at(2).req_id, third);
}

TEST_F(Workers, TwoStartsGiveTwoWorkers) {
    start();
    start();
    window_.hold();
    client_->service_user_get_list();
    client_->service_user_get_list();
    // Both deliveries are held at once: two workers.
    ASSERT_TRUE(window_.wait_for(2));
    window_.release();
    LogCapture log;
    client_->stop_service();
    std::vector<std::string> stopped;
    for (const std::string& m : log.messages()) {
        if (m == "SoapThread::stop() stopped") stopped.push_back(m);
    }
    EXPECT_EQ(stopped.size(), 2u);
    EXPECT_TRUE(log.has_message("ThreadControler::stop() All threads done"));
}

TEST_F(Workers, StartStopLogAndStopWhenStoppedWritesNothing) {
    {
        LogCapture log;
        client_->stop_service();  // never started
        EXPECT_TRUE(log.messages().empty()) << log.text();
    }
    {
        LogWaiter waiter;
        LogCapture log;
        start();
        ASSERT_TRUE(waiter.wait_for("SoapThread::Run() START!"));
        client_->stop_service();
        EXPECT_EQ(messages_by_thread(log, true),
                  (std::vector<std::string>{
                      "### SOAP-START: MfpSoapClient::start_service()",
                      "ThreadControler::start() ...creating threads...",
                      "ThreadControler::start() finish",
                      "### SOAP-STOP: MfpSoapClient::stop_service()",
                      "SoapThread::stop() ... waiting for thread (max:5000msec)",
                      "SoapThread::stop() stopped",
                      "SoapThread::stop() threads done",
                      "ThreadControler::stop() All threads done",
                      "MfpSoapClient::stop_service() ...done",
                  }));
        EXPECT_EQ(messages_by_thread(log, false), (std::vector<std::string>{
                                                      "SoapThread::Run() START!",
                                                      "SoapThread::Run() ...stopping...",
                                                      "SoapThread::Run() Exit Thread!",
                                                  }));
    }
    {
        LogCapture log;
        client_->stop_service();  // stopped again
        EXPECT_TRUE(log.messages().empty()) << log.text();
    }
}

TEST_F(Workers, DestroyingARunningClientStopsTheWorkersFirst) {
    start();
    client_->service_user_get_list();
    ASSERT_TRUE(window_.wait_for(1));
    LogCapture log;
    client_.reset();
    std::vector<std::string> messages = log.messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "MfpSoapClient::~MfpSoapClient() ----- BYE -----");
    EXPECT_TRUE(log.has_message("ThreadControler::stop() All threads done"));
}

}  // namespace
}  // namespace tarnwick
