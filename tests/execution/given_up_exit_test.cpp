#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <thread>

#include "mfpemu/emulator.h"
#include "support/recording_window.h"
#include "tarnwick/client.h"
#include "tarnwick/log.h"

namespace tarnwick {
namespace {

using mfpemu::Misbehaviour;
using testing::RecordingWindow;

// The child process: a worker given up inside a long exchange, whose answer
// arrives while the process exits. Its log lines and its result would meet a
// log that is being destroyed.
[[noreturn]] void give_up_then_exit() {
    static std::ostringstream captured;  // outlives the log's last line
    LogManager::log().append_output(&captured);
    auto* emu = new mfpemu::Emulator;  // never destroyed: exit() ends it
    emu->arm(Misbehaviour::delayed(std::chrono::seconds(60)));
    auto* window = new RecordingWindow;
    auto* client = new MfpSoapClient;
    client->set_server(emu->address().c_str(), false);
    client->set_soap_namespace("urn:box");
    client->set_callback_window_handle(window);
    client->start_service(1);
    client->service_user_get_list();
    emu->wait_for_request(1, std::chrono::seconds(10));
    client->stop_service();  // gives up after the limit
    delete client;
    // Ends the delay: the worker's exchange returns while the process exits.
    std::thread([emu] { emu->stop(); }).detach();
    std::exit(0);
}

TEST(GivenUpWorkerDeathTest, ExitRightAfterAGiveUpIsClean) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(give_up_then_exit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tarnwick
