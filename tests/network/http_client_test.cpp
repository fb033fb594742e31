#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "network/curl_route.h"
#include "network/fake_network_source.h"
#include "network/http_connection.h"
#include "network/http_file_transfer.h"
#include "network/http_session.h"
#include "network/proxy_info_factory.h"
#include "network/transfer_observer.h"
#include "network/transfer_test_support.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "tarnwick/network.h"
#include "tarnwick/request.h"
#include "tarnwick/result.h"

namespace tarnwick {
namespace {

using testing::FakeNetworkSource;
using testing::LogCapture;
using testing::LoopbackConnection;
using testing::LoopbackHttpServer;
using testing::NoProxyEnv;
using testing::RefusingPort;
using testing::ScopedEnv;
using namespace transfer_test;

TEST(HttpClientBody, StreamsTheBodyInBlocksWithOneNoticePerBlock) {
    // 150000 bytes are two blocks of 65536 and a rest of 18928, hence the three notices at 65536,
    // 131072 and 150000 in the table.
    const std::string big = pattern(150000);
    struct Case {
        const char* name;
        std::string head;
        // Differs from body when the transfer is chunked, as it then holds the chunk framing as
        // well.
        std::string wire;   // the body as sent
        std::size_t piece;  // bytes per send
        std::string body;   // what the file must hold
        // The total that each notice carries: the announced length, or 0 when the answer has none.
        unsigned int total;
        // The running byte count of each notice in order; its length is also the number of notices
        // expected.
        std::vector<unsigned int> progress;
    };
    // The size of the sends must not show in the notices: pieces of 1000 bytes give the same three
    // as full blocks. Sends of 777 bytes cut the 1,000-byte chunks and their framing at shifting
    // places. A body of exactly one block gets one notice and no empty second one, and an empty
    // body gets none but still creates the file.
    const Case cases[] = {
        {"150,000 bytes with a length, full blocks",
         head_200(big.size()),
         big,
         kBlock,
         big,
         150000,
         {65536, 131072, 150000}},
        {"150,000 bytes with a length, small pieces",
         head_200(big.size()),
         big,
         1000,
         big,
         150000,
         {65536, 131072, 150000}},
        {"no length, closed at the end",
         head_200(std::nullopt),
         big,
         kBlock,
         big,
         0,
         {65536, 131072, 150000}},
        {"chunked in 1,000-byte chunks",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
         chunked(big, 1000),
         777,
         big,
         0,
         {65536, 131072, 150000}},
        {"exactly one block",
         head_200(kBlock),
         big.substr(0, kBlock),
         kBlock,
         big.substr(0, kBlock),
         kBlock,
         {65536}},
        {"empty body", head_200(0), "", kBlock, "", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Each case has its own server, so the single request counted at the end belongs to this
        // case.
        LoopbackHttpServer server(serve(c.head, c.wire, c.piece));
        LogCapture log;
        Fetch fetch;
        const std::string local = dir.file("doc.jpg");
        EXPECT_TRUE(fetch.run(at(server.port()), "/doc.jpg", local));

        EXPECT_EQ(read_file(local), c.body);
        // Just the local name may be left; a forgotten temporary file would show up as a second
        // entry.
        EXPECT_EQ(entries(dir.path()), std::set<std::string>{"doc.jpg"});
        EXPECT_EQ(fetch.window.progress_sizes(), c.progress);
        for (const Notice& n : fetch.window.notices) {
            EXPECT_EQ(n.message, RESULT_MESSAGE);
            EXPECT_EQ(n.service_id, SERVICE_ID_DOWNLOAD_PROGRESS);
            EXPECT_EQ(n.req_id, 7);
            EXPECT_EQ(n.code, RESULT_CODE_SUCCESS);
            EXPECT_EQ(n.status, DAWNLOAD_STATUS_RECEIVING);
            EXPECT_EQ(n.total, c.total);
            // Written before it is announced, under a temporary name: the
            // local name appears only once the body is complete.
            EXPECT_EQ(n.file_size, static_cast<long long>(n.progress));
            EXPECT_EQ(n.final_size, -1);
        }
        // Without the header the log line ends right after the equals sign, for the chunked answer
        // as well as for the one closed at the end.
        const std::string length =
            c.head.find("Content-Length") != std::string::npos ? std::to_string(c.body.size()) : "";
        const std::vector<std::string> expected = {
            "HttpClient::connect(server[" + at(server.port()) + "])",
            "HttpClient::get_file(remote[/doc.jpg] local[" + local + "])",
            "HttpClient::get_file() Content-Length=" + length,
            "HttpClient::get_file() LoadSizeTotal=" + std::to_string(c.body.size()),
            "HttpClient::get_file() OK",
            "HttpClient::close()",
        };
        // The whole list is compared, so an additional line fails the test as much as a missing
        // one.
        EXPECT_EQ(client_lines(log), expected);
        const auto heads = server.requests();
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_EQ(first_line(heads[0]), "GET /doc.jpg HTTP/1.1");
        EXPECT_TRUE(has_header(heads[0], "User-Agent: MFP SoapClient"));
    }
}

TEST(HttpClientBody, StatusAbove399CreatesNoFileAndSendsNoNotice) {
    for (const int status : {400, 404, 500, 503}) {
        SCOPED_TRACE(status);
        TempDir dir;
        LoopbackHttpServer server([status](const std::string&) {
            return LoopbackHttpServer::response(status, "Failed");
        });
        // One name without a file and one that holds an earlier download: an error status must
        // neither create the first nor empty the second.
        const std::string fresh = dir.file("fresh.jpg");
        const std::string kept = dir.file("kept.jpg");
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the fetch begins.
        std::ofstream(kept, std::ios::binary) << "earlier";

        for (const std::string& local : {fresh, kept}) {
            LogCapture log;
            Fetch fetch;
            EXPECT_FALSE(fetch.run(at(server.port()), "/doc.jpg", local));
            EXPECT_TRUE(fetch.window.notices.empty());
            // The status stays at waiting because no block was received that could have moved it
            // on.
            EXPECT_EQ(fetch.progress.get_download_status(), DAWNLOAD_STATUS_WAITING);
            const std::vector<std::string> expected = {
                "HttpClient::connect(server[" + at(server.port()) + "])",
                "HttpClient::get_file(remote[/doc.jpg] local[" + local + "])",
                "httpClient::get_file() HTTP-ERROR: " + std::to_string(status),
                "HttpClient::get_file() NG",
                "HttpClient::close()",
            };
            EXPECT_EQ(client_lines(log), expected);
            // The status line is the only one logged as an error; the NG line that follows has
            // another level.
            EXPECT_EQ(error_lines(log), std::vector<std::string>{expected[2]});
        }
        EXPECT_EQ(read_file(fresh), std::nullopt);
        EXPECT_EQ(read_file(kept), "earlier");
    }
}

TEST(HttpClientBody, LocalFileFailuresEndTheTransfer) {
    const std::string body = pattern(100000);
    struct Case {
        const char* name;
        std::string local;
        std::string line;
    };
    // Declared before the table because the paths and the expected lines in it are built from this
    // directory.
    TempDir dir;
    const Case cases[] = {
        {"missing directory", dir.file("none/doc.jpg"),
         "httpClient::get_file() Local File-ERROR: " + dir.file("none") +
             ": No such file or directory"},
        // Not replaced by the file, nor written to.
        {"a device", "/dev/full",
         "httpClient::get_file() Local File-ERROR: /dev/full: not a regular file, not written"},
        {"a directory", dir.file(""),
         "httpClient::get_file() Local File-ERROR: " + dir.file("") + ": Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server(serve(head_200(body.size()), body));
        LogCapture log;
        Fetch fetch;
        // A client of its own is used instead of fetch.run, because get_local_file_error() has to
        // be asked of the same client after the transfer.
        HttpClient client(false);
        ASSERT_TRUE(client.connect(at(server.port()).c_str()));
        EXPECT_FALSE(client.get_file("/doc.jpg", c.local.c_str(), fetch.callback, fetch.progress,
                                     fetch.request));
        EXPECT_TRUE(fetch.window.notices.empty());
        EXPECT_EQ(error_lines(log), std::vector<std::string>{c.line});
        // The client keeps the text without the log prefix. The first colon followed by a space
        // ends that prefix, so the second row leaves "/dev/full: not a regular file, not written".
        EXPECT_EQ(client.get_local_file_error(), c.line.substr(c.line.find(": ") + 2));
        EXPECT_TRUE(log.has_message("HttpClient::get_file() NG"));
    }
}

TEST(HttpClientCancel, StopsBeforeTheNextBlockIsWrittenAndStillSucceeds) {
    const std::string body = pattern(150000);
    TempDir dir;
    {
        SCOPED_TRACE("cancelled before the first block");
        LoopbackHttpServer server(serve(head_200(body.size()), body));
        LogCapture log;
        Fetch fetch;
        // Set before the transfer starts, so not even the first block may be written or announced.
        fetch.request.set_cancel(true);
        const std::string local = dir.file("before.jpg");
        EXPECT_TRUE(fetch.run(at(server.port()), "/doc.jpg", local));
        EXPECT_EQ(read_file(local), std::nullopt);
        EXPECT_TRUE(fetch.window.notices.empty());
        const auto lines = client_lines(log);
        // The lines are counted from the end, the last being the one from close(). The check of
        // the size keeps the subtraction from wrapping below zero.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 3], "HttpClient::get_file() Cancel!");
        EXPECT_EQ(lines[lines.size() - 2], "HttpClient::get_file() OK");
    }
    {
        SCOPED_TRACE("cancelled while the first notice is handled");
        LoopbackHttpServer server(serve(head_200(body.size()), body));
        LogCapture log;
        Fetch fetch;
        // The handler runs while the first notice is being delivered, so the request is already
        // cancelled when the transfer comes to the second block.
        fetch.window.on_notice = [&](std::size_t n) {
            if (n == 1) fetch.request.set_cancel(true);
        };
        const std::string local = dir.file("first.jpg");
        EXPECT_TRUE(fetch.run(at(server.port()), "/doc.jpg", local));
        EXPECT_EQ(read_file(local), std::nullopt);  // nothing of a cancelled transfer stays
        // One notice and no more: the block written before the cancel was announced, the next one
        // was not.
        EXPECT_EQ(fetch.window.progress_sizes(), std::vector<unsigned int>{kBlock});
        EXPECT_TRUE(log.has_message("HttpClient::get_file() Cancel!"));
        // The total is logged for a complete transfer; a cancelled one must not claim it, even
        // though it returns true.
        EXPECT_FALSE(log.contains("LoadSizeTotal"));
    }
    {
        // The device stops sending mid-block; the cancel must not wait for
        // more data, nor for the stall limit.
        SCOPED_TRACE("cancelled while the device sends nothing");
        Fetch fetch;
        // This and fetch are declared before the server because its handler uses both by
        // reference; they are destroyed after it.
        ServerSaw client_closed;
        LoopbackHttpServer server([&](const std::string&, const LoopbackConnection& c) {
            // 1000 bytes are far less than a block, so the client has received data but has
            // nothing to write or announce when the cancel comes.
            const bool sent = c.send(head_200(body.size()) + body.substr(0, 1000));
            fetch.request.set_cancel(true);
            // True only if the client hangs up within 20 seconds, which tells a prompt cancel from
            // a transfer that sits waiting for more data.
            client_closed.set(sent && c.wait_closed(20000));
        });
        LogCapture log;
        const std::string local = dir.file("stalled.jpg");
        EXPECT_TRUE(fetch.run(at(server.port()), "/doc.jpg", local));
        EXPECT_TRUE(client_closed.get());
        EXPECT_EQ(read_file(local), std::nullopt);
        EXPECT_TRUE(fetch.window.notices.empty());
        EXPECT_TRUE(log.has_message("HttpClient::get_file() Cancel!"));
    }
}

// The device drops the connection after n bytes of its answer, on every
// attempt, for n rising from nothing to the whole answer: every run ends in
// one outcome. A run that fails leaves the earlier file of the local name as
// it was and no temporary file; one whose answer had begun is tried again
// (with a Range, which this server ignores) until the attempts are used up.
TEST(HttpClientFailures, ConnectionDroppedAfterEachByteCountLeavesTheEarlierFile) {
    // Two full blocks and a rest of 8928 bytes, so that a drop can fall before, between and after
    // the block edges.
    const std::string body = pattern(140000);
    const std::string head = head_200(body.size());
    const std::string answer = head + body;
    const std::string earlier = "an earlier download";

    // A set, because the ranges below overlap: the end of the head, for example, is added by two
    // of the loops.
    std::set<std::size_t> counts;
    // Each length of the head is tried, from an answer with no bytes at all up to two bytes of
    // body.
    for (std::size_t n = 0; n <= head.size() + 2; ++n) counts.insert(n);
    for (std::size_t block = 1; block <= 2; ++block) {
        // One byte before, at and after the ends of the first and second block, where the number
        // of announced blocks changes.
        for (const std::size_t n : {block * kBlock - 1, block * kBlock, block * kBlock + 1}) {
            counts.insert(head.size() + n);
        }
    }
    // Samples the rest of the body in steps that do not line up with the block size, since trying
    // each byte would take far too long.
    for (std::size_t n = head.size(); n < answer.size(); n += 9973) counts.insert(n);
    counts.insert(answer.size() - 1);
    counts.insert(answer.size());

    for (const std::size_t n : counts) {
        SCOPED_TRACE("dropped after " + std::to_string(n) + " bytes");
        TempDir dir;
        LoopbackHttpServer server([&answer, n](const std::string&) { return answer.substr(0, n); });
        const std::string local = dir.file("doc.jpg");
        std::ofstream(local, std::ios::binary) << earlier;
        LogCapture log;
        Fetch fetch;
        const bool ok = fetch.run(at(server.port()), "/doc.jpg", local);

        const auto lines = client_lines(log);
        ASSERT_GE(lines.size(), 2u);
        const auto errors = error_lines(log);
        EXPECT_EQ(entries(dir.path()), std::set<std::string>{"doc.jpg"});
        // Only the complete answer succeeds. Even the last byte missing, which the set includes,
        // has to count as a failure.
        if (n == answer.size()) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(read_file(local), body);
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(lines[lines.size() - 2], "HttpClient::get_file() OK");
            EXPECT_EQ(server.requests().size(), 1u);
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(lines[lines.size() - 2], "HttpClient::get_file() NG");
        // One error line in all, however many attempts were made.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("httpClient::get_file() Network-ERROR: ", 0), 0u) << errors[0];
        EXPECT_EQ(read_file(local), earlier);
        // The answer has begun once the whole head has arrived. A drop inside the head, its last
        // byte included, gives a single attempt.
        const bool answer_began = n >= head.size();
        const std::size_t attempts = answer_began ? HttpFileTransfer::kMaxAttempts : 1;
        EXPECT_EQ(server.requests().size(), attempts);
        // Every attempt starts over and announces the blocks it wrote.
        const std::size_t blocks = answer_began ? (n - head.size()) / kBlock : 0;
        // The division rounds down: with 131071 bytes of body each attempt announces one block,
        // with 131072 it announces two.
        EXPECT_EQ(fetch.window.notices.size(), attempts * blocks);
    }
}

// A device that takes the request and never answers must not hold the worker
// for ever. (The limit is lowered here; libcurl averages the speed over a few
// seconds, so a stall after some bytes takes that much longer to be seen.)
TEST(HttpClientFailures, DeviceThatNeverAnswersEndsInANetworkError) {
    TempDir dir;
    ServerSaw client_closed;
    LoopbackHttpServer server([&](const std::string&, const LoopbackConnection& c) {
        // The request is never answered; the handler just waits, for at most 20 seconds, to see
        // whether the client gives up first.
        client_closed.set(c.wait_closed(20000));
    });
    // Works with HttpSession and HttpFileTransfer directly, without HttpClient, so that the limits
    // can be set when the session is opened. The proxy variables are kept away and the direct
    // route applied, as a proxy would otherwise receive the request.
    NoProxyEnv clean;
    HttpConnection target;
    std::string error;
    ASSERT_TRUE(HttpConnection::parse(at(server.port()), target, error));
    HttpSession::Limits limits;
    // Only the time is lowered; the byte rate keeps its default, which a device that sends nothing
    // falls below anyway.
    limits.low_speed_seconds = 1;
    auto session = HttpSession::open(limits);
    ASSERT_TRUE(session);
    apply_direct(session->handle());

    BlockCount blocks;
    LogCapture log;
    const std::string local = dir.file("doc.jpg");
    // The transfer is given the session, the target and the observer from outside, so they are
    // declared first and outlive it.
    HttpFileTransfer transfer(*session, target, blocks);
    EXPECT_FALSE(transfer.run("/doc.jpg", local));
    const auto errors = error_lines(log);
    ASSERT_EQ(errors.size(), 1u);
    // The text after this prefix is libcurl's, so just the start is compared.
    EXPECT_EQ(errors[0].rfind("httpClient::get_file() Network-ERROR: Operation too slow", 0), 0u)
        << errors[0];
    EXPECT_TRUE(client_closed.get());
    EXPECT_EQ(read_file(local), std::nullopt);
    EXPECT_EQ(blocks.received_calls, 0);
}

// The device's path can never take the request to another server or cut
// itself short.
TEST(HttpClientPath, RemotePathStaysOnTheServer) {
    struct Case {
        const char* remote;
        const char* target;
    };
    // A missing leading slash is added, so whatever looks like a host or a user stays behind the
    // server's own address. Bytes that could end or split the request line are escaped, as is "#",
    // which would cut the path off. A valid escape such as "%41" is kept and not escaped twice,
    // while a stray percent sign becomes "%25": "/100%" turns into "/100%25". The query characters
    // "?", "&" and "=" pass unchanged.
    const Case cases[] = {
        {"/doc.jpg", "/doc.jpg"},
        {"doc.jpg", "/doc.jpg"},
        {"", "/"},
        {"@evil.test/x", "/@evil.test/x"},
        {"//evil.test/x", "//evil.test/x"},
        {"http://evil.test/x", "/http://evil.test/x"},
        {"user:pw@evil.test:80/x", "/user:pw@evil.test:80/x"},
        {"\\\\evil.test\\x", "/%5C%5Cevil.test%5Cx"},
        {"/a b.jpg", "/a%20b.jpg"},
        {"/x#frag", "/x%23frag"},
        {"/x\r\nHost: evil.test", "/x%0D%0AHost:%20evil.test"},
        {"/get?id=3&page=1", "/get?id=3&page=1"},
        {"/%41%2f", "/%41%2f"},
        {"/100%", "/100%25"},
        {"/%zz", "/%25zz"},
        {"/\xc3\xa9t\xc3\xa9.jpg", "/%C3%A9t%C3%A9.jpg"},
        {"/\"<>^`{|}", "/%22%3C%3E%5E%60%7B%7C%7D"},
    };
    LoopbackHttpServer server;
    TempDir dir;
    // One server handles all the cases, so the requests add up; each case must add exactly one.
    std::size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("remote [") + c.remote + "]");
        // The path is checked twice, as safe_path returns it and as the server receives it, which
        // also shows that libcurl does not rewrite it on the way.
        EXPECT_EQ(HttpConnection::safe_path(c.remote), c.target);
        Fetch fetch;
        EXPECT_TRUE(fetch.run(at(server.port()), c.remote, dir.file("doc.jpg")));
        const auto heads = server.requests();
        ASSERT_EQ(heads.size(), ++seen);
        EXPECT_EQ(first_line(heads.back()), std::string("GET ") + c.target + " HTTP/1.1");
        // The Host header must still name the loopback server, even for the path that tries to add
        // a header line of its own.
        EXPECT_TRUE(has_header(heads.back(), "Host: " + at(server.port())));
    }
}

TEST(HttpClientPath, FollowsRedirectsOnlyOnTheSameServer) {
    // Supplies a port on the same host where connections are refused, for the row in which only
    // the port differs.
    RefusingPort other;
    struct Case {
        const char* name;
        std::string location;  // {port} stands for the server's port
        bool followed;
        const char* host = "127.0.0.1";  // the server as connect names it
    };
    const Case cases[] = {
        {"absolute path", "/real.jpg", true},
        {"relative path", "real.jpg", true},
        {"same server", "http://127.0.0.1:{port}/real.jpg", true},
        {"same server, host in capitals", "http://LOCALHOST:{port}/real.jpg", true, "localhost"},
        {"other host name", "http://localhost:{port}/real.jpg", false},
        {"other port", "http://127.0.0.1:" + std::to_string(other.port()) + "/real.jpg", false},
        {"https", "https://127.0.0.1:{port}/real.jpg", false},
        {"credentials", "http://u:pw@127.0.0.1:{port}/real.jpg", false},
        {"other scheme", "ftp://127.0.0.1:{port}/real.jpg", false},
    };
    const std::string body = pattern(70000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy that the handler reads by reference when a request comes. The port is known only
        // once the server runs, so it is filled in after the server is built and before the fetch.
        std::string location = c.location;
        LoopbackHttpServer server([&](const std::string& head) {
            if (first_line(head) == "GET /real.jpg HTTP/1.1") return head_200(body.size()) + body;
            return LoopbackHttpServer::response(302, "Found", "Location: " + location + "\r\n");
        });
        const auto mark = location.find("{port}");
        // 6 is the length of "{port}".
        if (mark != std::string::npos) location.replace(mark, 6, std::to_string(server.port()));
        TempDir dir;
        LogCapture log;
        Fetch fetch;
        const std::string local = dir.file("doc.jpg");
        const std::string name = std::string(c.host) + ":" + std::to_string(server.port());
        EXPECT_EQ(fetch.run(name, "/start.jpg", local), c.followed);
        if (c.followed) {
            EXPECT_EQ(read_file(local), body);
            // The start page and the file it leads to.
            EXPECT_EQ(server.requests().size(), 2u);
            EXPECT_TRUE(error_lines(log).empty());
        } else {
            EXPECT_EQ(read_file(local), std::nullopt);
            // A refused redirect ends at the first answer: no second request is made, and the body
            // of the 302 is not saved as the file.
            EXPECT_EQ(server.requests().size(), 1u);
            EXPECT_EQ(error_lines(log),
                      std::vector<std::string>{"httpClient::get_file() Network-ERROR: redirect "
                                               "refused: only http on the same server is "
                                               "followed"});
        }
    }

    SCOPED_TRACE("a redirect loop");
    // The page redirects to itself, so only the limit on redirects can end the transfer.
    LoopbackHttpServer loop([](const std::string&) {
        return LoopbackHttpServer::response(302, "Found", "Location: /start.jpg\r\n");
    });
    TempDir dir;
    LogCapture log;
    Fetch fetch;
    EXPECT_FALSE(fetch.run(at(loop.port()), "/start.jpg", dir.file("doc.jpg")));
    // The first request is not a redirect, hence one more than the limit.
    EXPECT_EQ(loop.requests().size(),
              static_cast<std::size_t>(HttpFileTransfer::kMaxRedirects) + 1);
    EXPECT_EQ(error_lines(log),
              std::vector<std::string>{"httpClient::get_file() Network-ERROR: too many redirects"});
    EXPECT_EQ(read_file(dir.file("doc.jpg")), std::nullopt);
}

TEST(HttpClientConnect, AcceptsOnlyAServerName) {
    struct Case {
        const char* server;
        bool ok;
    };
    const Case cases[] = {
        {"printer", true},        {"printer.example.test", true},
        {"10.0.0.5", true},       {"10.0.0.5:8080", true},
        {"my_printer-2:1", true}, {"h:65535", true},
        {nullptr, false},         {"", false},
        {":80", false},           {"h:", false},
        {"h:0", false},           {"h:65536", false},
        {"h:123456", false},      {"h:8a", false},
        {"h:1:2", false},         {"[::1]:80", true},
        {"[::1", false},          {"[::1]:99999", false},
        {"u@h", false},           {"h/x", false},
        {"h x", false},           {"h?x", false},
        {"h#x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server == nullptr ? "(null)" : c.server);
        LogCapture log;
        HttpClient client(false);
        EXPECT_EQ(client.connect(c.server), c.ok);
        EXPECT_EQ(client.is_connect(), c.ok);
        const auto errors = error_lines(log);
        if (c.ok) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].rfind("HttpClient::connect() invalid ", 0), 0u) << errors[0];
            EXPECT_TRUE(log.has_message("HttpClient::close()"));
        }
    }
}

TEST(HttpClientConnect, LifecycleAndItsLines) {
    LoopbackHttpServer first;
    LoopbackHttpServer second;
    TempDir dir;
    const std::string local = dir.file("doc.jpg");
    // Request, callback and progress are shared by the blocks below; what is checked there is the
    // connection, not the notices.
    RequestInfo request(SERVICE_ID_DOC_DOWNLOAD, 7, "127.0.0.1");
    ProgressWindow window;
    Callback callback(&window);
    ResultInfo_DownloadProgress progress(request, RESULT_CODE_SUCCESS);

    {
        SCOPED_TRACE("never connected");
        LogCapture log;
        {
            // The inner scope destroys the client while the log is still capturing, so the lines
            // of the destructor, or their absence, can be checked.
            HttpClient client(false);
            EXPECT_FALSE(client.is_connect());
            EXPECT_FALSE(client.get_file("/doc.jpg", local.c_str(), callback, progress, request));
            client.close();
            EXPECT_FALSE(client.is_connect());
        }
        const std::vector<std::string> expected = {
            "HttpClient::get_file(remote[/doc.jpg] local[" + local + "])",
            "HttpClient::get_file() not connect",
            "HttpClient::close()",  // the explicit one; the destructor has nothing to close
        };
        EXPECT_EQ(client_lines(log), expected);
        // A fetch without a connect is an error of its own, logged before any file or network
        // work.
        EXPECT_EQ(error_lines(log), std::vector<std::string>{expected[1]});
        EXPECT_EQ(read_file(local), std::nullopt);
    }
    {
        SCOPED_TRACE("connect twice");
        LogCapture log;
        {
            HttpClient client(false);
            ASSERT_TRUE(client.connect(at(first.port()).c_str()));
            ASSERT_TRUE(client.connect(at(second.port()).c_str()));
            EXPECT_TRUE(client.get_file("/doc.jpg", local.c_str(), callback, progress, request));
        }
        const auto lines = client_lines(log);
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], "HttpClient::connect(server[" + at(first.port()) + "])");
        EXPECT_EQ(lines[1], "HttpClient::connect(server[" + at(second.port()) + "])");
        // The second connect logs its own line first and then closes the earlier connection. This
        // is not the destructor's close, which comes last.
        EXPECT_EQ(lines[2], "HttpClient::close()");
        EXPECT_EQ(lines.back(), "HttpClient::close()");  // by the destructor
        // Connecting sends nothing: the first server was named but never asked for a file.
        EXPECT_TRUE(first.requests().empty());
        EXPECT_EQ(second.requests().size(), 1u);
        EXPECT_EQ(read_file(local), "ok");
    }
    {
        SCOPED_TRACE("closed, then fetched");
        HttpClient client(false);
        ASSERT_TRUE(client.connect(at(second.port()).c_str()));
        client.close();
        EXPECT_FALSE(client.is_connect());
        EXPECT_FALSE(client.get_file("/doc.jpg", local.c_str(), callback, progress, request));
        // The count is still the one from the block before, so the fetch after close() did not
        // reach the server.
        EXPECT_EQ(second.requests().size(), 1u);
    }
    {
        SCOPED_TRACE("nobody listening");
        RefusingPort refusing;
        LogCapture log;
        Fetch fetch;
        const std::string none = dir.file("none.jpg");
        // The client accepts the address, and the missing listener shows only in get_file as a
        // network error that leaves no file.
        EXPECT_FALSE(fetch.run(refusing.address(), "/doc.jpg", none));
        const auto errors = error_lines(log);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("httpClient::get_file() Network-ERROR: ", 0), 0u) << errors[0];
        EXPECT_EQ(read_file(none), std::nullopt);
    }
}

// A loopback "proxy" that serves the file itself and records what it was
// asked.
std::string proxy_answer(const std::string& head) {
    // A request sent to a proxy carries the full address in its first line, a direct one only the
    // path. Anything that arrives in the direct form gets a 400, so a wrong kind of route fails
    // the fetch.
    if (first_line(head).rfind("GET http://", 0) != 0) {
        return LoopbackHttpServer::response(400, "Bad Request");
    }
    return LoopbackHttpServer::response(200, "OK");
}

// A proxy that wants Basic alice:pw1 ("YWxpY2U6cHcx").
std::string proxy_for_alice(const std::string& head) {
    // Without the expected header the answer is a 407 with a Basic challenge, as a real proxy
    // gives it.
    if (has_header(head, "Proxy-Authorization: Basic YWxpY2U6cHcx")) return proxy_answer(head);
    return LoopbackHttpServer::response(407, "Proxy Authentication Required",
                                        "Proxy-Authenticate: Basic realm=\"test\"\r\n");
}

TEST(HttpClientRoute, TheUseProxyFlagDecidesTheRoute) {
    LoopbackHttpServer device;
    LoopbackHttpServer proxy(&proxy_answer);
    LoopbackHttpServer auth_proxy(&proxy_for_alice);
    const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
    // Clears the proxy variables before the one for this test is set; in the other order the
    // setting would be wiped out.
    NoProxyEnv clean;
    // An environment that names the proxy and exempts nothing.
    ScopedEnv env("http_proxy", proxy_url.c_str());

    auto source_for = [](const LoopbackHttpServer& p) {
        auto source = std::make_shared<FakeNetworkSource>();
        source->proxy = at(p.port());
        return source;
    };
    ProxyInfo via_proxy = make_proxy_info(source_for(proxy));
    // set_host decides for this target whether the proxy is used, so is_use_proxy() is asked only
    // after it.
    via_proxy.set_host(at(device.port()).c_str(), "127.0.0.1");
    ASSERT_TRUE(via_proxy.is_use_proxy());
    auto exempt = source_for(proxy);
    // The same proxy as before, but with the device's address on its exception list, which turns
    // the decision to direct.
    exempt->exceptions = "127.0.0.1";
    ProxyInfo direct = make_proxy_info(exempt);
    direct.set_host(at(device.port()).c_str(), "127.0.0.1");
    ASSERT_FALSE(direct.is_use_proxy());
    ProxyInfo authed = make_proxy_info(source_for(auth_proxy));
    authed.set_host(at(device.port()).c_str(), "127.0.0.1");
    // The credentials are given once here and kept in the ProxyInfo; the transfer later takes them
    // from there.
    ASSERT_TRUE(authed.auth("alice", "pw1"));

    const std::string proxied = "GET http://" + at(device.port()) + "/doc.jpg HTTP/1.1";
    struct Case {
        const char* name;
        bool use_proxy;
        const ProxyInfo* info;
        // The server that must receive the request; the other two must receive nothing.
        const LoopbackHttpServer* reached;
        std::string request_line;
    };
    // The flag comes first: when it is off, the ProxyInfo and the environment are both ignored.
    // When it is on, a given ProxyInfo decides, even for a direct route against the environment,
    // and only without one does the system's setting count.
    const Case cases[] = {
        {"off: direct, whatever the environment says", false, &via_proxy, &device,
         "GET /doc.jpg HTTP/1.1"},
        {"on, ProxyInfo routes through the proxy", true, &via_proxy, &proxy, proxied},
        {"on, ProxyInfo decided direct", true, &direct, &device, "GET /doc.jpg HTTP/1.1"},
        {"on, no ProxyInfo: the system's proxy", true, nullptr, &proxy, proxied},
        {"on, authenticating proxy with the kept credentials", true, &authed, &auth_proxy, proxied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts are taken before each fetch because the servers live through all the cases and
        // the earlier steps may have reached them too.
        const std::size_t before = c.reached->requests().size();
        // The requests at all three servers less those at the expected one, which gives the count
        // for the two that must stay quiet.
        const std::size_t others = device.requests().size() + proxy.requests().size() +
                                   auth_proxy.requests().size() - before;
        TempDir dir;
        Fetch fetch;
        EXPECT_TRUE(
            fetch.run(at(device.port()), "/doc.jpg", dir.file("doc.jpg"), c.use_proxy, c.info));
        const auto heads = c.reached->requests();
        // Exactly one more request, so the authenticating proxy must get the credentials at the
        // first try; a round with a 407 in between would make it two.
        ASSERT_EQ(heads.size(), before + 1);
        EXPECT_EQ(first_line(heads.back()), c.request_line);
        // The same sum after the fetch: if it has grown, the request also went to a server it
        // should not have touched.
        EXPECT_EQ(device.requests().size() + proxy.requests().size() +
                      auth_proxy.requests().size() - heads.size(),
                  others);
    }
}

}  // namespace
}  // namespace tarnwick
