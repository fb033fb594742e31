/*
 * Sends the user list request through the client to the emulator and checks it from three sides:
 * the request as the emulator recorded it, the result as the window received it, and the lines
 * written to the log. Requests are carried out on another thread, so each test waits on the
 * window, the emulator or the log before it reads what they hold. Accounts and users are set
 * before the request that depends on them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mfpemu/emulator.h"
#include "support/emulated_client.h"
#include "support/log_capture.h"
#include "support/log_waiter.h"

namespace tarnwick {
namespace {

using testing::EmulatedClientTest;
using testing::LogCapture;
using testing::LogWaiter;

using RequestFrame = EmulatedClientTest;

TEST_F(RequestFrame, RefusedWhileStoppedWithoutConsumingNumbers) {
    LogCapture log;
    EXPECT_EQ(client_->service_user_get_list(), -1);
    // The whole list is compared: a refused call still logs its own name first, then the reason,
    // and nothing else.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "### SOAP-API: MfpSoapClient::service_user_get_list()",
                                  "Service not started.",
                              }));
    EXPECT_EQ(log.messages_at("INFO "),
              std::vector<std::string>{"### SOAP-API: MfpSoapClient::service_user_get_list()"});
    EXPECT_EQ(log.messages_at("ERR  "), std::vector<std::string>{"Service not started."});

    start();
    EXPECT_EQ(client_->service_user_get_list(), 1);
    EXPECT_EQ(client_->service_user_get_list(), 2);
    // Both results must be in before the service stops, so that stopping cannot cut a request
    // short and change the counts below.
    ASSERT_TRUE(window_.wait_for(2));
    client_->stop_service();
    EXPECT_EQ(client_->service_user_get_list(), -1);
    start();
    // Numbering goes on across a restart: the refused call in between used no number, so this one
    // is 3 and not 1 or 4.
    EXPECT_EQ(client_->service_user_get_list(), 3);
    ASSERT_TRUE(window_.wait_for(3));
    // Five calls were made, but the two refused ones never reached the device.
    EXPECT_EQ(emulator_.request_count(), 3u);
}

TEST_F(RequestFrame, RequestOnTheWire) {
    struct Case {
        bool cert;
        const char* user;
        const char* pass;
        const char* user_sent;
        const char* pass_sent;
        // Looked up in the raw body, because the parsed value has already been unescaped and would
        // not show how the text was sent. The apostrophe is expected to stay as it is. Null skips
        // the check.
        const char* escaped_user;  // as it must appear in the body
    };
    const Case cases[] = {
        {true, "a&b<c>\"d'e", "p&<>\"w", "a&b<c>\"d'e", "p&<>\"w", "a&amp;b&lt;c&gt;&quot;d'e"},
        // Login off: the stored texts stay on this side.
        {false, "alice", "secret", "", "", nullptr},
    };
    start();
    std::size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        ASSERT_TRUE(client_->set_account(c.cert, c.user, c.pass));
        ASSERT_GT(client_->service_user_get_list(), 0);
        // Counts from 1 over the whole test, so the first case waits for request 1 and the second
        // for request 2, never reading the record of the case before.
        auto record = emulator_.wait_for_request(++n, std::chrono::seconds(10));
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->path, "/SOAP/BoxService");
        EXPECT_TRUE(record->has_soap_action);
        EXPECT_EQ(record->soap_action, "getUserList");
        EXPECT_EQ(record->content_type, "text/xml; charset=utf-8");
        ASSERT_TRUE(record->parsed) << record->parse_error << "\n" << record->body;
        EXPECT_EQ(record->envelope_namespace, "http://schemas.xmlsoap.org/soap/envelope/");
        EXPECT_EQ(record->method, "getUserList");
        EXPECT_EQ(record->method_qualified, "m:getUserList");
        EXPECT_EQ(record->method_namespace, kNamespace);
        // Both elements are sent in this order even with login off; only their texts are empty
        // then.
        EXPECT_EQ(record->param_names(), (std::vector<std::string>{"UserName", "UserPassword"}));
        EXPECT_EQ(record->value("UserName"), c.user_sent);
        EXPECT_EQ(record->value("UserPassword"), c.pass_sent);
        for (const auto& param : record->params) {
            EXPECT_TRUE(param.attributes.empty()) << param.name;
            EXPECT_TRUE(param.children.empty()) << param.name;
        }
        if (c.escaped_user != nullptr) {
            EXPECT_NE(record->body.find(c.escaped_user), std::string::npos) << record->body;
        }
    }
    ASSERT_TRUE(window_.wait_for(2));
}

TEST_F(RequestFrame, UserListDelivered) {
    emulator_.device().add_user({"1", "alice", "Alice Adams", "ARISU", "pw-a"});
    // The angle brackets must come back unescaped in the delivered name, and the empty reading
    // must arrive as an empty text.
    emulator_.device().add_user({"2", "bob", "Bob <Brown>", "", "pw-b"});
    start();
    int id = client_->service_user_get_list();
    ASSERT_TRUE(window_.wait_for(1));
    testing::DeliveredResult r = window_.at(0);
    EXPECT_EQ(r.message, RESULT_MESSAGE);
    // The result code travels twice, in wparam and inside the result, and the two must agree.
    EXPECT_EQ(r.wparam, static_cast<std::uintptr_t>(RESULT_CODE_SUCCESS));
    EXPECT_EQ(r.req_id, id);
    EXPECT_EQ(r.service_id, SERVICE_ID_USER_GET_LIST);
    EXPECT_EQ(r.result_code, RESULT_CODE_SUCCESS);
    ASSERT_TRUE(r.is_user_list);
    EXPECT_EQ(r.user_count, 2u);
    // Stops the test here if the list is short, since the lines below index into it.
    ASSERT_EQ(r.users.size(), 2u);
    EXPECT_STREQ(r.users[0].get_user_id(), "1");
    EXPECT_STREQ(r.users[0].get_user_login_name(), "alice");
    EXPECT_STREQ(r.users[0].get_user_name(), "Alice Adams");
    EXPECT_STREQ(r.users[0].get_user_name_kana(), "ARISU");
    EXPECT_STREQ(r.users[1].get_user_name(), "Bob <Brown>");
    EXPECT_STREQ(r.users[1].get_user_name_kana(), "");
}

// The lines of one normal exchange, in order, with the password nowhere.
TEST_F(RequestFrame, LogOfOneExchange) {
    emulator_.device().set_login_required(true);
    emulator_.device().add_user({"7", "carol", "Carol", "KYARORU", "Zq9-secret-Zq9"});
    ASSERT_TRUE(client_->set_account(true, "carol", "Zq9-secret-Zq9"));
    start();
    // Begins after the account was set and the service started, so the log holds the exchange and
    // not the setup.
    LogCapture log;
    LogWaiter waiter;
    int id = client_->service_user_get_list();
    ASSERT_TRUE(window_.wait_for(1));
    ASSERT_EQ(window_.at(0).result_code, RESULT_CODE_SUCCESS) << window_.at(0).error_msg;
    // This line follows the callback, so a delivered result does not mean that it has been written
    // yet; without the wait the check below could run too early.
    ASSERT_TRUE(waiter.wait_for("SoapThread::simple_soap() OK"));

    const std::string start_line = "SoapThread::soap_function() Req(srvID[15]reqID[" +
                                   std::to_string(id) + "]) Method[getUserList] start";
    const std::string callback_line = "*** Callback() - ResultInfo(ServiceID[15] RequestID[" +
                                      std::to_string(id) + "] ResultCode[0])";
    const std::vector<std::string> expected = {
        start_line,
        ">>> SEND: <UserName>carol</UserName>",
        ">>> SEND: <UserPassword>****</UserPassword>",
        "<<< RECV: ",
        "SoapThread::soap_function() OK",
        callback_line,
        "SoapThread::simple_soap() OK",
    };
    std::vector<std::string> messages = log.messages();
    std::size_t next = 0;
    // Walks the log once and moves on only when a line starts with the next expected text, so
    // other lines may stand in between but the order is fixed. If the callback line came before
    // "soap_function() OK", next would stop at 5 instead of reaching 7.
    for (const std::string& m : messages) {
        if (next < expected.size() && m.rfind(expected[next], 0) == 0) ++next;
    }
    // The message is built only on failure, when next is still below the size, so expected[next]
    // is in range.
    EXPECT_EQ(next, expected.size()) << "missing from here on: " << expected[next] << "\n"
                                     << log.text();
    // True when some line of that level starts with the prefix; rfind with position 0 compares at
    // the beginning only.
    auto at_level = [&](const char* level, const std::string& prefix) {
        for (const std::string& m : log.messages_at(level)) {
            if (m.rfind(prefix, 0) == 0) return true;
        }
        return false;
    };
    EXPECT_TRUE(at_level("FINE ", start_line));
    EXPECT_TRUE(at_level("INFO ", ">>> SEND: <UserPassword>****</UserPassword>"));
    EXPECT_TRUE(at_level("INFO ", "<<< RECV: "));
    EXPECT_TRUE(at_level("FINE ", "SoapThread::simple_soap() OK"));
    EXPECT_FALSE(log.contains("Zq9-secret-Zq9")) << log.text();
}

TEST_F(RequestFrame, PasswordsInTheResponseAreMaskedInTheLog) {
    // The password element carries a namespace prefix, so masking has to recognise it by more than
    // the bare tag "<UserPassword>". The envelope prefix also differs from the one used in
    // requests, and the reply must still be read as a success.
    emulator_.arm(mfpemu::Misbehaviour::raw(
        200,
        "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
        "<m:getUserListResponse xmlns:m=\"urn:x\"><USER_INFO_LIST><UserCount>1</UserCount>"
        "<UserInfo><UserID>1</UserID><UserLoginName>dave</UserLoginName><UserName>Dave</UserName>"
        "<UserNameKana>DEIBU</UserNameKana><m:UserPassword>Hx7-leak-Hx7</m:UserPassword>"
        "</UserInfo></USER_INFO_LIST></m:getUserListResponse></S:Body></S:Envelope>"));
    start();
    LogCapture log;
    client_->service_user_get_list();
    ASSERT_TRUE(window_.wait_for(1));
    EXPECT_EQ(window_.at(0).result_code, RESULT_CODE_SUCCESS);
    ASSERT_EQ(window_.at(0).users.size(), 1u);
    EXPECT_STREQ(window_.at(0).users[0].get_user_name(), "Dave");
    // Finding the masked element proves that the reply was logged, without which the next check
    // would pass on an empty log.
    EXPECT_TRUE(log.contains("<m:UserPassword>****</m:UserPassword>")) << log.text();
    EXPECT_FALSE(log.contains("Hx7-leak-Hx7")) << log.text();
}

}  // namespace
}  // namespace tarnwick
