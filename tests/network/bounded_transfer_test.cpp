#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "network/transfer_test_support.h"
#include "support/loopback_http_server.h"
#include "tarnwick/network.h"

// A device that sends without end, or too slowly to finish, meets the
// transfer's bounds: it ends with a clear limit and leaves no file.

namespace tarnwick {
namespace {

using namespace transfer_test;

constexpr std::uint64_t kCap = 1 << 20;
// A cap that ends inside a read block, so that a check which counts only
// whole blocks written lets a byte more through.
constexpr std::uint64_t kOddCap = 3 * kBlock + 1000;

// Sends the head, then `piece` over and over until the client leaves (at
// most `times` times, which bounds a test that went wrong).
LoopbackHttpServer::StreamHandler endless(std::string head, std::string piece, int times,
                                          int pause_ms = 0) {
    return [head, piece, times, pause_ms](const std::string&, const LoopbackConnection& c) {
        if (!c.send(head)) return;
        for (int i = 0; i < times && c.send(piece); ++i) {
            if (pause_ms > 0 && c.wait_closed(pause_ms)) return;
        }
    };
}

std::string chunk_of(std::size_t n) {
    static const char kHex[] = "0123456789abcdef";
    std::string size;
    for (std::size_t v = n; v > 0; v /= 16) size.insert(size.begin(), kHex[v % 16]);
    return size + "\r\n" + std::string(n, 'x') + "\r\n";
}

// A body of `size` bytes with no length, in pieces whose edges (and so the
// reads that take them) never fall on a block's edge: the head goes with the
// first piece, then pieces of 1000 bytes.
LoopbackHttpServer::StreamHandler unaligned(std::size_t size) {
    return [size](const std::string&, const LoopbackConnection& c) {
        const std::string body(size, 'x');
        if (!c.send(head_200(std::nullopt) + body.substr(0, 1000))) return;
        for (std::size_t at = 1000; at < body.size(); at += 1000) {
            if (!c.send(body.substr(at, 1000))) return;
        }
    };
}

TEST(BoundedTransfer, ABodyPastTheByteCapEndsTheTransferWithNoFile) {
    struct Case {
        const char* name;
        LoopbackHttpServer::StreamHandler server;
        std::uint64_t cap;
        bool fits;
    };
    const std::string block(kBlock, 'x');
    const Case cases[] = {
        {"10 GB announced", endless(head_200(10'000'000'000ull), block, 200000), kCap, false},
        {"endless chunks",
         endless("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", chunk_of(kBlock), 200000),
         kCap, false},
        {"endless, no length", endless(head_200(std::nullopt), block, 200000), kCap, false},
        {"one byte past the cap", serve(head_200(kCap + 1), std::string(kCap + 1, 'x')), kCap,
         false},
        {"exactly the cap", serve(head_200(kCap), std::string(kCap, 'x')), kCap, true},
        {"no cap", serve(head_200(3 * kCap), std::string(3 * kCap, 'x')), 0, true},
        // No length to refuse up front: the bytes themselves are counted.
        {"no length, one byte past a cap inside a block", unaligned(kOddCap + 1), kOddCap, false},
        {"no length, exactly a cap inside a block", unaligned(kOddCap), kOddCap, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        LoopbackHttpServer server(c.server);
        const std::string local = dir.file("doc.jpg");
        LogCapture log;
        Fetch fetch;
        fetch.configure = [&](HttpClient& client) { client.set_max_download_bytes(c.cap); };
        const bool ok = fetch.run(at(server.port()), "/doc.jpg", local);
        EXPECT_EQ(ok, c.fits);
        EXPECT_EQ(fetch.stored, c.fits);
        if (c.fits) {
            EXPECT_EQ(fetch.limit, HttpClient::LIMIT_NONE);
            EXPECT_EQ(entries(dir.path()), std::set<std::string>{"doc.jpg"});
            continue;
        }
        const std::string size_limit =
            "larger than " + std::to_string(c.cap) + " bytes (set_max_download_bytes)";
        EXPECT_EQ(fetch.limit, HttpClient::LIMIT_SIZE);
        EXPECT_EQ(fetch.limit_error, size_limit);
        EXPECT_EQ(error_lines(log),
                  std::vector<std::string>{"httpClient::get_file() Limit-ERROR: " + size_limit});
        EXPECT_TRUE(entries(dir.path()).empty()) << "nothing left, not even a temporary file";
        // Never more announced than the cap allows.
        EXPECT_LE(fetch.window.notices.size(), c.cap / kBlock);
    }
}

TEST(BoundedTransfer, TheDeadlineEndsATransferThatDoesNotFinish) {
    const std::string deadline = "not complete within 300 ms (set_download_timeout_msec)";
    struct Case {
        const char* name;
        LoopbackHttpServer::StreamHandler server;
    };
    const Case cases[] = {
        // 4 bytes every 20 ms: fast enough for any low-speed rule of 1 byte a
        // second, for a minute.
        {"a trickle", endless(head_200(100000), "drip", 3000, 20)},
        {"headers, then nothing", endless(head_200(100000), "", 1, 60000)},
        {"no answer at all",
         [](const std::string&, const LoopbackConnection& c) { c.wait_closed(60000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        LoopbackHttpServer server(c.server);
        LogCapture log;
        Fetch fetch;
        fetch.configure = [](HttpClient& client) {
            client.set_low_speed_limit(1, 60);
            client.set_download_timeout_msec(300);
        };
        EXPECT_FALSE(fetch.run(at(server.port()), "/doc.jpg", dir.file("doc.jpg")));
        EXPECT_EQ(fetch.limit, HttpClient::LIMIT_DEADLINE);
        EXPECT_EQ(fetch.limit_error, deadline);
        EXPECT_EQ(error_lines(log),
                  std::vector<std::string>{"httpClient::get_file() Limit-ERROR: " + deadline});
        EXPECT_TRUE(entries(dir.path()).empty());
    }
}

}  // namespace
}  // namespace tarnwick
