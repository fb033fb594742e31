#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/allocation_counter.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/recording_window.h"
#include "tarnwick/client.h"
#include "tarnwick/log.h"

namespace tarnwick {
namespace {

using testing::LogCapture;
using testing::LoopbackHttpServer;
using testing::RecordingWindow;

std::string long_answer() {
    std::string list = "<USER_INFO_LIST><UserCount>2000</UserCount>";
    for (int i = 0; i < 2000; ++i) {
        const std::string n = std::to_string(i);
        list += "<UserInfo><UserID>" + n + "</UserID><UserLoginName>u" + n +
                "</UserLoginName><UserName>n</UserName><UserNameKana>k</UserNameKana>"
                "<UserPassword>pw" +
                n + "</UserPassword></UserInfo>";
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body><m:getUserListResponse xmlns:m=\"urn:box\">" +
           list + "</USER_INFO_LIST></m:getUserListResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The answer is turned back into text and masked only when a RECV line will
// be written: with no stream registered (the default) or the log at WARN, a
// request allocates the same; at INFO it allocates the text besides, and the
// lines carry the answer with its passwords masked.
TEST(LogGating, AnswerTextOnlyForAReader) {
    const std::string answer = long_answer();
    LoopbackHttpServer device([&](const std::string&) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer.size()) +
               "\r\nConnection: close\r\n\r\n" + answer;
    });
    RecordingWindow window;
    MfpSoapClient client;
    ASSERT_TRUE(client.set_server(("127.0.0.1:" + std::to_string(device.port())).c_str(), false));
    client.set_soap_namespace("urn:box");
    client.set_callback_window_handle(&window);
    client.set_response_timeout_msec(10000);
    ASSERT_TRUE(client.start_service(1));
    Log& log = LogManager::log();
    log.set_enable(true);
    log.set_level(Log::FINE);
    // Bytes allocated by the whole process while one request runs.
    auto request_bytes = [&] {
        const long long before = testing::allocated_byte_count();
        const std::size_t delivered = window.count();
        EXPECT_GT(client.service_user_get_list(), 0);
        EXPECT_TRUE(window.wait_for(delivered + 1));
        return testing::allocated_byte_count() - before;
    };
    request_bytes();  // the worker's buffers are warm from here on
    const long long silent = request_bytes();
    long long at_warn = 0;
    {
        std::ostringstream out;
        log.append_output(&out);
        log.set_level(Log::WARN);
        at_warn = request_bytes();
        log.remove_output(&out);
        log.set_level(Log::FINE);
    }
    long long at_info = 0;
    std::string received;
    {
        LogCapture capture;
        at_info = request_bytes();
        for (const std::string& line : capture.messages_at("INFO ")) {
            if (line.rfind("<<< RECV: ", 0) == 0) received += line.substr(10);
        }
    }
    const auto size = static_cast<long long>(answer.size());
    EXPECT_LT(std::llabs(silent - at_warn), size / 4) << silent << " " << at_warn;
    EXPECT_GT(at_info - silent, size) << at_info << " " << silent;
    EXPECT_EQ(received.rfind("<SOAP-ENV:Envelope", 0), 0u);
    EXPECT_NE(received.find("<UserPassword>****</UserPassword>"), std::string::npos);
    EXPECT_EQ(received.find("pw1"), std::string::npos);
    client.stop_service();
}

}  // namespace
}  // namespace tarnwick
