/*
 * Checks the limit on the size of a SOAP answer, first on the connector alone and then through the
 * client. Loopback servers give answers that are endless, of exact length, falsely announced or
 * without a length, and the connector must return the whole answer or an error naming the limit.
 * The client test sends an endless answer and expects the same error as a result in its callback
 * window.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "execution/soap_connector.h"
#include "platform/com_error.h"
#include "support/loopback_http_server.h"
#include "support/recording_window.h"
#include "tarnwick/client.h"

namespace tarnwick {
namespace {

using testing::LoopbackConnection;
using testing::LoopbackHttpServer;
using testing::RecordingWindow;

// Serves as both the body sent and the result expected; its size also sets the limits at the
// boundary, so the text can change without touching the cases.
const std::string kAnswer =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<SOAP-ENV:Body><m:getUserListResponse xmlns:m=\"urn:box\"><USER_INFO_LIST>"
    "<UserCount>0</UserCount></USER_INFO_LIST></m:getUserListResponse></SOAP-ENV:Body>"
    "</SOAP-ENV:Envelope>";

// Chunks of 64 KiB for as long as the client reads them (bounded at 4 GiB,
// which no limit of these tests comes near).
void endless_chunks(const std::string&, const LoopbackConnection& connection) {
    if (!connection.send("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n"
                         "Transfer-Encoding: chunked\r\n\r\n3\r\n<a>\r\n")) {
        return;
    }
    // Chunk sizes are hexadecimal: 10000 is 65536 bytes, the length of the string of x.
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
    // The sending happens in the condition, so the loop ends as soon as a send fails, as when the
    // client has hung up. 65536 rounds of 64 KiB make the 4 GiB bound.
    for (int i = 0; i < 65536 && connection.send(chunk); ++i) {
    }
}

std::string endpoint(const LoopbackHttpServer& server) {
    return "http://127.0.0.1:" + std::to_string(server.port()) + "/SOAP/BoxService";
}

// Folds both outcomes into one string, the answer or "error: " with the message, so that each case
// needs a single comparison.
std::string post(SoapConnector& connector, const LoopbackHttpServer& server, std::size_t limit) {
    SoapConnector::Options options;
    options.timeout_ms = 20000;
    options.max_response_bytes = limit;
    try {
        return connector.post(endpoint(server), "getUserList", "<x/>", options);
    } catch (const ComError& error) {
        return "error: " + error.message();
    }
}

// The answer is cut off as soon as it passes the limit, and never held
// beyond it; up to the limit it is read whole.
TEST(AnswerLimit, CutOffAsSoonAsPassed) {
    LoopbackHttpServer endless{LoopbackHttpServer::StreamHandler(endless_chunks)};
    LoopbackHttpServer exact([](const std::string&) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kAnswer.size()) +
               "\r\nConnection: close\r\n\r\n" + kAnswer;
    });
    // Announces 100 MiB but sends two bytes. With a limit of 1 MiB the expected error can only
    // come from the announced length, not from counting.
    LoopbackHttpServer announced([](const std::string&) {
        return std::string(
            "HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\n"
            "Connection: close\r\n\r\nxx");
    });
    // No length announced: only the bytes themselves can be counted.
    LoopbackHttpServer unannounced([](const std::string&) {
        return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + kAnswer;
    });
    // Common start of the errors; most cases append the limit, such as 1u << 20 = 1048576 bytes.
    const std::string too_large = "error: SOAP answer larger than ";
    struct Case {
        const char* name;
        const LoopbackHttpServer& server;
        std::size_t limit;
        std::string expected;  // the answer, or the start of the error
    } cases[] = {
        {"endless chunked answer", endless, 1u << 20, too_large + "1048576 bytes"},
        {"announced length past the limit", announced, 1u << 20, too_large + "1048576 bytes"},
        {"answer of exactly the limit", exact, kAnswer.size(), kAnswer},
        {"one byte past the limit", exact, kAnswer.size() - 1, too_large},
        {"no limit", exact, 0, kAnswer},
        {"no length, exactly the limit", unannounced, kAnswer.size(), kAnswer},
        {"no length, one byte past the limit", unannounced, kAnswer.size() - 1,
         too_large + std::to_string(kAnswer.size() - 1) + " bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connector for each case, so the capacity checked below was not grown by an earlier
        // answer.
        SoapConnector connector;
        const std::string got = post(connector, c.server, c.limit);
        EXPECT_EQ(got.substr(0, c.expected.size()), c.expected);
        if (c.limit != 0) {
            // Looks at the capacity, not the length, so memory reserved past the limit fails too.
            // A limit of 0 means none and has no bound to check.
            EXPECT_LE(connector.buffer_capacity(), c.limit);
        }
    }
}

// Through the client: a client error that names the setting; the limit is
// 64 MiB unless set.
TEST(AnswerLimit, ClientErrorNamesTheSetting) {
    LoopbackHttpServer endless{LoopbackHttpServer::StreamHandler(endless_chunks)};
    // Declared before the client, which is given its address, and so destroyed after it.
    RecordingWindow window;
    MfpSoapClient client;
    EXPECT_EQ(client.get_max_response_bytes(), 64u * 1024 * 1024);
    ASSERT_TRUE(client.set_server(("127.0.0.1:" + std::to_string(endless.port())).c_str(), false));
    client.set_soap_namespace("urn:box");
    client.set_callback_window_handle(&window);
    client.set_response_timeout_msec(20000);
    client.set_max_response_bytes(4u << 20);
    ASSERT_TRUE(client.start_service(1));
    // A positive return means only that the request was accepted; its outcome arrives later in the
    // window, hence the wait.
    ASSERT_GT(client.service_user_get_list(), 0);
    ASSERT_TRUE(window.wait_for(1));
    const auto result = window.at(0);
    EXPECT_EQ(result.result_code, RESULT_CODE_CLIENT_ERROR);
    EXPECT_EQ(result.error_code, 14);
    // 4u << 20 is 4194304. The client adds the name of its setter to the connector's message.
    EXPECT_EQ(result.error_msg, "SOAP answer larger than 4194304 bytes (set_max_response_bytes)");
    client.stop_service();
}

}  // namespace
}  // namespace tarnwick
