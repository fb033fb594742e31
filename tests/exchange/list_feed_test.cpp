#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/loopback_http_server.h"
#include "support/result_description.h"
#include "support/tree_reading.h"
#include "tarnwick/client.h"
#include "tarnwick/log.h"
#include "tarnwick/result.h"

namespace tarnwick {
namespace {

using testing::describe;
using testing::LoopbackConnection;
using testing::LoopbackHttpServer;

// 3,000 users, long past the size read while it arrives; every tenth has
// no kana (an ERR line) and every seventh an entity in its name.
std::string user_list() {
    std::string list = "<USER_INFO_LIST><UserCount>3000</UserCount>";
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i);
        list += "<UserInfo><UserID>" + n + "</UserID><UserLoginName>user" + n +
                "</UserLoginName><UserName>" + (i % 7 == 0 ? "R&amp;D " : "User ") + n +
                "</UserName>" + (i % 10 == 0 ? "" : "<UserNameKana>KANA " + n + "</UserNameKana>") +
                "</UserInfo>";
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body><m:getUserListResponse xmlns:m=\"urn:box\">" +
           list + "</USER_INFO_LIST></m:getUserListResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// What the exchange gives for an answer that a device sends in pieces of
// odd sizes (cut inside names, texts, entities and tags): the result
// described, and the "Not found tag" lines it logged.
struct Exchanged {
    std::string result;
    std::vector<std::string> errors;
};

Exchanged read_by_exchange(const std::string& answer) {
    LoopbackHttpServer device{LoopbackHttpServer::StreamHandler(
        [&](const std::string&, const LoopbackConnection& connection) {
            if (!connection.send("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                 std::to_string(answer.size()) + "\r\nConnection: close\r\n\r\n")) {
                return;
            }
            for (std::size_t at = 0, piece = 997; at < answer.size(); at += piece, piece += 4099) {
                if (!connection.send(answer.substr(at, piece))) return;
            }
        })};
    MfpSoapClient client;
    Exchanged exchanged;
    if (!client.set_server(("127.0.0.1:" + std::to_string(device.port())).c_str(), false)) {
        ADD_FAILURE() << "set_server";
        return exchanged;
    }
    client.set_soap_namespace("urn:box");
    client.set_response_timeout_msec(10000);
    if (!client.start_service(1)) {
        ADD_FAILURE() << "start_service";
        return exchanged;
    }
    Log& log = LogManager::log();
    std::ostringstream out;
    log.set_enable(true);
    log.set_level(Log::ERR);  // no received text to log: the list is read as it comes
    log.append_output(&out);
    SyncClient sync(client);
    std::unique_ptr<ResultInfo> result =
        sync.call([](MfpSoapClient& c) { return c.service_user_get_list(); }, 10000);
    log.remove_output(&out);
    log.set_level(Log::FINE);
    client.stop_service();
    exchanged.result = result ? describe(*result) : "no result";
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        const std::size_t text = line.find("Not found tag");
        if (text != std::string::npos) exchanged.errors.push_back(line.substr(text));
    }
    return exchanged;
}

// A list answer that comes in pieces is read by the exchange while it
// arrives, with no received text to log: the result and the ERR lines are
// the tree reader's.
TEST(ListFeed, AListThatArrivesInPiecesIsReadAsTheTreeReadsIt) {
    const std::string answer = user_list();
    const testing::TreeReading tree = testing::read_by_tree(SERVICE_ID_USER_GET_LIST, answer);
    ASSERT_GT(answer.size(), 4 * 64 * 1024u);
    const Exchanged exchanged = read_by_exchange(answer);
    EXPECT_EQ(exchanged.result, tree.result);
    EXPECT_EQ(exchanged.errors, tree.errors);
    EXPECT_EQ(exchanged.errors.size(), 300u);
}

// A NUL in the declaration: the one-pass reader leaves the answer to the
// tree reader, which takes it for no envelope; the exchange gives what it
// gives for any answer that is none (here one cut short), not the list.
TEST(ListFeed, ANulInTheDeclarationGivesTheTreeReadersResult) {
    std::string answer = user_list();
    const std::size_t close = answer.find("?>");
    ASSERT_NE(close, std::string::npos);
    answer.insert(close, 1, '\0');
    ASSERT_EQ(testing::read_by_tree(SERVICE_ID_USER_GET_LIST, answer).result, "not an envelope");
    const std::string full = user_list();
    const std::string cut = full.substr(0, full.size() - 5);
    ASSERT_EQ(testing::read_by_tree(SERVICE_ID_USER_GET_LIST, cut).result, "not an envelope");
    const Exchanged none = read_by_exchange(cut);
    EXPECT_NE(none.result.find("[Invalid pointer]"), std::string::npos) << none.result;
    const Exchanged exchanged = read_by_exchange(answer);
    EXPECT_EQ(exchanged.result, none.result);
    EXPECT_EQ(exchanged.errors, none.errors);
}

}  // namespace
}  // namespace tarnwick
