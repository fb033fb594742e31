#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "mfpemu/emulator.h"
#include "support/recording_window.h"
#include "tarnwick/client.h"

namespace tarnwick::testing {

// A client pointed at an in-process emulator, delivering to a recording
// window; not started. The client is destroyed first, before the window and
// the emulator it uses.
class EmulatedClientTest : public ::testing::Test {
  protected:
    static constexpr const char* kNamespace = "http://www.example.com/mfp/boxservice";

    void SetUp() override {
        client_ = std::make_unique<MfpSoapClient>();
        ASSERT_TRUE(client_->set_server(emulator_.address().c_str(), false));
        client_->set_soap_namespace(kNamespace);
        client_->set_callback_window_handle(&window_);
        // Far above any answer over loopback; the time-out cases set their own.
        client_->set_response_timeout_msec(10000);
    }
    void TearDown() override { client_.reset(); }

    void start() { ASSERT_TRUE(client_->start_service(1)); }

    mfpemu::Emulator emulator_;
    RecordingWindow window_;
    std::unique_ptr<MfpSoapClient> client_;
};

}  // namespace tarnwick::testing
