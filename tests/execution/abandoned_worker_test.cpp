#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "mfpemu/emulator.h"
#include "support/log_capture.h"
#include "support/log_waiter.h"
#include "support/recording_window.h"
#include "tarnwick/client.h"
#include "tarnwick/execution.h"

namespace tarnwick {
namespace {

using mfpemu::Misbehaviour;
using testing::LogCapture;
using testing::LogWaiter;
using testing::RecordingWindow;
using Clock = std::chrono::steady_clock;

// These tests wait out the 5000 ms stop limit: that limit is what they test.

std::unique_ptr<MfpSoapClient> started_client(const mfpemu::Emulator& emu,
                                              RecordingWindow& window) {
    auto client = std::make_unique<MfpSoapClient>();
    EXPECT_TRUE(client->set_server(emu.address().c_str(), false));
    client->set_soap_namespace("urn:box");
    client->set_callback_window_handle(&window);
    EXPECT_TRUE(client->start_service(1));
    return client;
}

// stop_service gives up on the worker after the limit, and the stopped
// client can be destroyed at once.
void expect_abandoned_by_stop(MfpSoapClient& client) {
    LogCapture log;
    Clock::time_point begin = Clock::now();
    client.stop_service();
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin);
    EXPECT_GE(took.count(), 4900);
    EXPECT_LT(took.count(), 20000);
    EXPECT_TRUE(log.has_message("SoapThread::stop() can't stop ...### KILL SOAP-THREAD!!! ###"));
    EXPECT_EQ(log.messages_at("ERR  ").size(), 1u);
    EXPECT_TRUE(log.has_message("MfpSoapClient::stop_service() ...done"));
}

TEST(AbandonedWorker, HeldInDelivery) {
    mfpemu::Emulator emu;
    RecordingWindow window;
    LogWaiter waiter;
    auto client = started_client(emu, window);
    window.hold();
    client->service_user_get_list();
    ASSERT_TRUE(window.wait_for(1));  // the worker is held inside the window
    client->service_user_get_list();  // queued behind it

    // The delivery in progress completes before stop_service returns: it is
    // released only once the stop has given up.
    std::thread releaser([&] {
        EXPECT_TRUE(waiter.wait_for("### KILL SOAP-THREAD!!! ###"));
        window.release();
    });
    expect_abandoned_by_stop(*client);
    releaser.join();
    client.reset();

    ASSERT_TRUE(waiter.wait_for("SoapThread::Run() Exit Thread!"));
    EXPECT_EQ(window.count(), 1u);
    EXPECT_EQ(emu.request_count(), 1u);  // the queued request never ran
}

TEST(AbandonedWorker, ResultOfALateExchangeIsDropped) {
    mfpemu::Emulator emu;
    RecordingWindow window;
    LogWaiter waiter;
    emu.arm(Misbehaviour::delayed(std::chrono::seconds(60)));
    auto client = started_client(emu, window);
    client->service_user_get_list();
    ASSERT_TRUE(emu.wait_for_request(1, std::chrono::seconds(10)).has_value());

    expect_abandoned_by_stop(*client);
    client.reset();  // the worker is still waiting for the answer

    emu.stop();  // ends the delay: the exchange finishes now, with the client gone
    ASSERT_TRUE(
        waiter.wait_for("SoapThread::deliver() abandoned worker: result of reqID[1] dropped"));
    ASSERT_TRUE(waiter.wait_for("SoapThread::Run() Exit Thread!"));
    EXPECT_EQ(window.count(), 0u);
}

// A wait of the application's own (a program that must end at once on a
// signal) gives the worker up after that wait instead of 5000 ms; what the
// worker does afterwards is the same.
TEST(AbandonedWorker, AShorterStopWaitGivesUpSooner) {
    mfpemu::Emulator emu;
    RecordingWindow window;
    LogWaiter waiter;
    emu.arm(Misbehaviour::delayed(std::chrono::seconds(60)));
    auto client = started_client(emu, window);
    EXPECT_EQ(client->get_stop_wait_msec(), static_cast<unsigned int>(SoapThread::STOP_WAIT_MSEC));
    client->set_stop_wait_msec(200);
    EXPECT_EQ(client->get_stop_wait_msec(), 200u);
    client->service_user_get_list();
    ASSERT_TRUE(emu.wait_for_request(1, std::chrono::seconds(10)).has_value());

    LogCapture log;
    const Clock::time_point begin = Clock::now();
    client->stop_service();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin);
    EXPECT_GE(took.count(), 190);
    EXPECT_LT(took.count(), SoapThread::STOP_WAIT_MSEC);
    EXPECT_TRUE(log.has_message("SoapThread::stop() ... waiting for thread (max:200msec)"));
    EXPECT_TRUE(log.has_message("SoapThread::stop() can't stop ...### KILL SOAP-THREAD!!! ###"));
    client.reset();

    emu.stop();
    ASSERT_TRUE(
        waiter.wait_for("SoapThread::deliver() abandoned worker: result of reqID[1] dropped"));
    ASSERT_TRUE(waiter.wait_for("SoapThread::Run() Exit Thread!"));
    EXPECT_EQ(window.count(), 0u);
}

// A final result waiting in a queued window whose owning thread is the one
// that stops: it can never be handled, so the give-up withdraws it instead of
// waiting for it, and no handler runs for it afterwards.
TEST(AbandonedWorker, FinalResultWaitingInAQueuedWindowOfTheStoppingThread) {
    mfpemu::Emulator emu;
    LogWaiter waiter;
    int handled = 0;
    QueuedResultWindow window([&](unsigned int, std::uintptr_t, std::intptr_t) { ++handled; });
    auto client = std::make_unique<MfpSoapClient>();
    ASSERT_TRUE(client->set_server(emu.address().c_str(), false));
    client->set_soap_namespace("urn:box");
    client->set_callback_window_handle(&window);
    ASSERT_TRUE(client->start_service(1));
    client->service_user_get_list();
    pollfd p{window.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);  // the worker waits for this thread now

    expect_abandoned_by_stop(*client);
    client.reset();
    ASSERT_TRUE(waiter.wait_for("SoapThread::Run() Exit Thread!"));
    EXPECT_EQ(window.dispatch_pending(), 0u);
    EXPECT_EQ(handled, 0);
}

}  // namespace
}  // namespace tarnwick
