#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mfpemu/emulator.h"
#include "support/emulated_client.h"
#include "support/log_capture.h"
#include "support/log_waiter.h"

namespace tarnwick {
namespace {

using mfpemu::Misbehaviour;
using testing::EmulatedClientTest;
using testing::LogCapture;
using testing::LogWaiter;

std::string envelope(const std::string& body_content) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body>" +
           body_content + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The three texts go in as raw XML, without escaping. The detail must therefore bring its own
// element, and an empty one leaves the fault with no detail at all.
std::string fault(const std::string& code, const std::string& text, const std::string& detail) {
    return envelope("<SOAP-ENV:Fault><faultcode>" + code + "</faultcode><faultstring>" + text +
                    "</faultstring>" + detail + "</SOAP-ENV:Fault>");
}

// Rows are filled by position, so a new field belongs at the end with a default, as the last two
// have; otherwise the values of existing rows shift.
struct FailureCase {
    const char* name;
    // Prepares the emulator (and the client) for the next request.
    std::function<void(mfpemu::Emulator&, MfpSoapClient&)> arrange;
    // Compared twice: with the code in the result and with the wparam the window received.
    RESULT_CODE result_code;
    const char* fault_code;
    // Rows with the code SOAP-ENV:Client expect the name of the called method here, and so does a
    // fault that came with an empty string.
    const char* fault_string;
    int error_code;
    const char* error_msg;  // null: any non-empty text (the transport's own)
    bool fatal_line;        // "COM-ERROR" written at FATAL
    // False in the rows where no envelope could be read, such as a time-out, a 404 or a body that
    // is not XML.
    bool received = true;   // the response was read and logged as RECV
    // For a fault: the fault string as read, before an empty one is replaced.
    const char* read_fault_string = nullptr;  // null: fault_string
};

void arm(mfpemu::Emulator& emu, Misbehaviour m) { emu.arm(std::move(m)); }

const FailureCase kCases[] = {
    {"fault with detail",
     [](mfpemu::Emulator& emu, MfpSoapClient& client) {
         // Here the emulated device itself refuses the request. It takes a change on both sides,
         // the device's and the client's, and the test loop has to undo both.
         emu.device().set_login_required(true);
         ASSERT_TRUE(client.set_account(true, "nobody", "wrong"));
     },
     RESULT_CODE_SOAP_FAULT, "SOAP-ENV:Server", "Authentication failed [nobody]", 20,
     "Authentication failed [nobody]", false},
    {"fault without detail, empty faultstring",
     [](mfpemu::Emulator& emu, MfpSoapClient&) {
         // The result's fault string becomes getUserList, but the WARN line is written from what
         // was read: String[] with Detail(Code[3]Msg[]).
         arm(emu, Misbehaviour::raw(500, fault("SOAP-ENV:Server", "", "")));
     },
     RESULT_CODE_SOAP_FAULT, "SOAP-ENV:Server", "getUserList", 3, "", false, true, ""},
    {"fault with detail but no mfp",
     [](mfpemu::Emulator& emu, MfpSoapClient&) {
         // A detail without the expected content turns the fault into a client error. The answer
         // was still read, so this is the one row that expects both a FATAL line and a RECV line.
         arm(emu, Misbehaviour::raw(500, fault("SOAP-ENV:Server", "Broken",
                                               "<detail><other>1</other></detail>")));
     },
     RESULT_CODE_SOAP_FAULT, "SOAP-ENV:Server", "Broken", 3, "", false, true},
    {"answer that refers to no record",
     [](mfpemu::Emulator& emu, MfpSoapClient&) {
         arm(emu, Misbehaviour::raw(200, envelope("<m:getUserListResponse xmlns:m='urn:x'>"
                                                  "<USER_INFO_LIST href='#id1'/>"
                                                  "</m:getUserListResponse>")));
     },
     RESULT_CODE_CLIENT_ERROR, "SOAP-ENV:Client", "getUserList", 14,
     "SOAP reference [#id1] has no target", true, true},
    {"time-out",
     [](mfpemu::Emulator& emu, MfpSoapClient& client) {
         // Far below the 20 second delay, so the client gives up long before the answer is due.
         client.set_response_timeout_msec(300);
         arm(emu, Misbehaviour::delayed(std::chrono::seconds(20)));
     },
     RESULT_CODE_TIMEOUT, "SOAP-ENV:Client", "getUserList", 14, "Timeout", true, false},
    {"503", [](mfpemu::Emulator& emu, MfpSoapClient&) { arm(emu, Misbehaviour::unavailable()); },
     RESULT_CODE_BUSY, "SOAP-ENV:Client", "getUserList", 14, "MFP is busy", true, false},
    {"429",
     [](mfpemu::Emulator& emu, MfpSoapClient&) {
         arm(emu, Misbehaviour::raw(429, "slow down", "text/plain"));
     },
     RESULT_CODE_BUSY, "SOAP-ENV:Client", "getUserList", 14, "MFP is busy", true, false},
    {"other HTTP status",
     [](mfpemu::Emulator& emu, MfpSoapClient&) {
         arm(emu, Misbehaviour::raw(404, "<html/>", "text/html"));
     },
     RESULT_CODE_CLIENT_ERROR, "SOAP-ENV:Client", "getUserList", 14, "HTTP status 404", true,
     false},
    {"connection dropped mid-body",
     [](mfpemu::Emulator& emu, MfpSoapClient&) { arm(emu, Misbehaviour::drop_mid_body()); },
     RESULT_CODE_CLIENT_ERROR, "SOAP-ENV:Client", "getUserList", 14, nullptr, true, false},
    {"empty body",
     [](mfpemu::Emulator& emu, MfpSoapClient&) { arm(emu, Misbehaviour::empty_body()); },
     RESULT_CODE_CLIENT_ERROR, "SOAP-ENV:Client", "getUserList", 14, "Invalid pointer", true,
     false},
    {"malformed XML",
     [](mfpemu::Emulator& emu, MfpSoapClient&) { arm(emu, Misbehaviour::malformed_xml()); },
     RESULT_CODE_CLIENT_ERROR, "SOAP-ENV:Client", "getUserList", 14, "Invalid pointer", true,
     false},
    {"root is no envelope",
     [](mfpemu::Emulator& emu, MfpSoapClient&) {
         // Well-formed XML with status 200 still fails like malformed XML when its root is not an
         // envelope.
         arm(emu, Misbehaviour::raw(200, "<html><body/></html>", "text/html"));
     },
     RESULT_CODE_CLIENT_ERROR, "SOAP-ENV:Client", "getUserList", 14, "Invalid pointer", true,
     false},
    {"HTTP 500 without an envelope",
     [](mfpemu::Emulator& emu, MfpSoapClient&) {
         // Status 500 alone does not decide the outcome. The raw faults above carry it too and are
         // read as envelopes; only without an envelope does the status become the message.
         arm(emu, Misbehaviour::raw(500, "Internal Server Error", "text/plain"));
     },
     RESULT_CODE_CLIENT_ERROR, "SOAP-ENV:Client", "getUserList", 14, "HTTP status 500", true,
     false},
    {"envelope without Body",
     [](mfpemu::Emulator& emu, MfpSoapClient&) { arm(emu, Misbehaviour::no_body()); },
     RESULT_CODE_SERVER_ERROR, "SOAP-ENV:Server", "getUserList", 2, "Root node is NULL", false},
    {"wrong root element",
     [](mfpemu::Emulator& emu, MfpSoapClient&) { arm(emu, Misbehaviour::wrong_element()); },
     RESULT_CODE_SERVER_ERROR, "SOAP-ENV:Server", "getUserList", 2, "Invalid Root node", false},
};

using ExchangeFailure = EmulatedClientTest;

// Each way the exchange can fail gives exactly one result with the right
// codes; a second request then goes through normally.
TEST_F(ExchangeFailure, OneResultPerFailure) {
    // One worker serves all rows, so a row also shows that the failure before it left the worker
    // usable.
    start();
    // The window keeps all results, so this running count tells which one is the newest. Each row
    // adds two.
    std::size_t delivered = 0;
    for (const FailureCase& c : kCases) {
        SCOPED_TRACE(c.name);
        emulator_.device().reset();
        emulator_.misbehaviours().clear();
        // Set before the row is arranged, because the time-out row lowers it to 300.
        client_->set_response_timeout_msec(10000);
        c.arrange(emulator_, *client_);
        // Both listeners exist before the request is sent, so that none of its lines is missed.
        LogCapture log;
        LogWaiter waiter;

        int id = client_->service_user_get_list();
        // The count goes up before the wait: the third row waits for 5 results and then reads
        // index 4.
        ASSERT_TRUE(window_.wait_for(++delivered));
        testing::DeliveredResult r = window_.at(delivered - 1);
        EXPECT_EQ(r.req_id, id);
        EXPECT_EQ(r.result_code, c.result_code);
        EXPECT_EQ(r.wparam, static_cast<std::uintptr_t>(c.result_code));
        EXPECT_EQ(r.fault_code, c.fault_code);
        EXPECT_EQ(r.fault_string, c.fault_string);
        EXPECT_EQ(r.error_code, c.error_code);
        if (c.error_msg != nullptr) {
            EXPECT_EQ(r.error_msg, c.error_msg);
        } else {
            EXPECT_FALSE(r.error_msg.empty());
        }
        // Only a server error may come as a user list result; it is allowed there, not required.
        EXPECT_FALSE(r.is_user_list && c.result_code != RESULT_CODE_SERVER_ERROR);
        // The result's arrival does not show that the worker has finished logging, so the log is
        // compared only once the closing NG line is there.
        ASSERT_TRUE(waiter.wait_for("SoapThread::simple_soap() NG"));
        EXPECT_EQ(log.contains("COM-ERROR: "), c.fatal_line) << log.text();
        if (c.fatal_line) {
            EXPECT_EQ(log.messages_at("FATAL").size(), 1u);
        }
        EXPECT_EQ(log.contains("<<< RECV: "), c.received);
        if (c.result_code == RESULT_CODE_SOAP_FAULT) {
            // An empty string is not null, so the row with the empty fault string expects String[]
            // and does not fall back to the replaced text.
            const std::string read = c.read_fault_string ? c.read_fault_string : c.fault_string;
            // The whole list is compared, so an extra WARN line fails too. A fault row must give
            // error_msg, since it is joined into the text here.
            EXPECT_EQ(log.messages_at("WARN "),
                      (std::vector<std::string>{
                          "SoapThread::soap_function() SOAP FAULT",
                          "SoapThread::create_SoapFaultResult() - Fault(Code[" +
                              std::string(c.fault_code) + "]String[" + read + "]) Detail(Code[" +
                              std::to_string(c.error_code) + "]Msg[" + c.error_msg + "])",
                      }));
        }

        // Exactly one result: the next one is the next request's.
        emulator_.device().reset();
        emulator_.misbehaviours().clear();
        // Resetting the device does not touch the account the first row gave the client.
        client_->set_account(false, "", "");
        client_->set_response_timeout_msec(10000);
        int next = client_->service_user_get_list();
        ASSERT_TRUE(window_.wait_for(++delivered));
        // A second result for the failed request would take this place, and its id would differ.
        EXPECT_EQ(window_.at(delivered - 1).req_id, next);
        EXPECT_EQ(window_.at(delivered - 1).result_code, RESULT_CODE_SUCCESS);
    }
    // Catches a surplus result that came after the last row's checks.
    EXPECT_EQ(window_.count(), delivered);
}

TEST(ExchangeFailureRefused, ConnectionRefused) {
    // A port held by a socket that never listens: connecting to it is refused,
    // and no other test can take the port meanwhile.
    int holder = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    // Zeroed, so the port is 0 and the system picks a free one.
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof bound;
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
    // Overwrites the address with the one really bound, which is how the chosen port becomes
    // known.
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    const std::string address = "127.0.0.1:" + std::to_string(ntohs(bound.sin_port));
    // Declared outside the block so that it outlives the client. The count after the block then
    // includes anything delivered while the client was being destroyed.
    testing::RecordingWindow window;
    {
        MfpSoapClient client;
        ASSERT_TRUE(client.set_server(address.c_str(), false));
        client.set_soap_namespace("urn:x");
        client.set_callback_window_handle(&window);
        ASSERT_TRUE(client.start_service(1));
        int id = client.service_user_get_list();
        ASSERT_TRUE(window.wait_for(1));
        testing::DeliveredResult r = window.at(0);
        EXPECT_EQ(r.req_id, id);
        EXPECT_EQ(r.result_code, RESULT_CODE_CLIENT_ERROR);
        EXPECT_EQ(r.fault_code, "SOAP-ENV:Client");
        EXPECT_EQ(r.fault_string, "getUserList");
        EXPECT_EQ(r.error_code, 14);
        // The text is the transport's own; leaving out the first letter matches both "Connect" and
        // "connect".
        EXPECT_NE(r.error_msg.find("onnect"), std::string::npos) << r.error_msg;
    }
    EXPECT_EQ(window.count(), 1u);
    close(holder);
}

}  // namespace
}  // namespace tarnwick
