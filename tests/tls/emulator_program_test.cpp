// mfp-emulator --tls prints the pin of the key it serves with, and a client
// that pins it is answered.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/recording_window.h"
#include "tarnwick/client.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;

// Runs the emulator as a separate process, takes its address and pin from the first two lines it
// prints, and hands both to the library. The pin is first compared with the one fetched from the
// live server, then used by a client that lists the users over https, so a printed pin of some
// other key fails twice.
TEST(EmulatorProgramTls, PrintsThePinOfTheKeyItServesWith) {
    ChildProcess emulator(
        std::vector<std::string>{MFP_EMULATOR_PROGRAM, "--tls", "--seconds", "120"});
    // A line that does not come in time becomes an empty string, so the match below fails with a
    // plain message.
    const std::string listening = emulator.read_line(30s).value_or("");
    const std::string pin_line = emulator.read_line(30s).value_or("");
    std::smatch address;
    ASSERT_TRUE(
        std::regex_match(listening, address, std::regex("listening on (127\\.0\\.0\\.1:[0-9]+)")))
        << listening;
    std::smatch pin;
    // A SHA-256 digest has 32 bytes, which base64 writes as 43 characters and one '='.
    ASSERT_TRUE(std::regex_match(pin_line, pin, std::regex("pin (sha256//[A-Za-z0-9+/]{43}=)")))
        << pin_line;

    std::string error;
    EXPECT_EQ(fetch_public_key_pin(address.str(1).c_str(), nullptr, 10000, error), pin.str(1))
        << error;
    {
        // Declared before the client, so the client, which holds a pointer to it, is destroyed
        // first.
        RecordingWindow window;
        MfpSoapClient client;
        ASSERT_TRUE(client.set_server(address.str(1).c_str(), true));
        ASSERT_TRUE(client.set_pinned_public_key(pin.str(1).c_str()));
        client.set_soap_namespace("http://www.example.com/mfp/boxservice");
        client.set_callback_window_handle(&window);
        client.set_response_timeout_msec(10000);
        ASSERT_TRUE(client.start_service(1));
        ASSERT_GT(client.service_user_get_list(), 0);
        ASSERT_TRUE(window.wait_for(1));
        EXPECT_EQ(window.at(0).result_code, RESULT_CODE_SUCCESS) << window.at(0).error_msg;
        EXPECT_GT(window.at(0).user_count, 0u);
    }
    emulator.send_signal(SIGTERM);
    EXPECT_EQ(emulator.wait(30s), 0);
}

}  // namespace
}  // namespace tarnwick::testing
