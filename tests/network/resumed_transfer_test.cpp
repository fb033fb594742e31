#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "network/http_file_transfer.h"
#include "network/transfer_test_support.h"
#include "support/loopback_http_server.h"

// A connection lost half-way through the file: the transfer asks for the rest
// with a Range and takes only an answer that fits, and never a short body for
// the whole file.

namespace tarnwick {
namespace {

using namespace transfer_test;

constexpr std::size_t kSize = 150000;
constexpr std::size_t kCut = 100000;  // one block written, one held

// How the server answers a request that carries a Range.
enum class RangeAnswer {
    PART,         // 206 with the rest, as asked
    IGNORED,      // 200 with the whole file
    WRONG_START,  // 206, but one byte later than asked
    SHORT_PARTS,  // 206 with at most 20,000 bytes at a time
    OTHER_TOTAL,  // 206 of a file of another length
    PART_AS_200,  // the rest with its Content-Range, but status 200
};

std::optional<std::uint64_t> range_start(const std::string& head) {
    const std::string key = "\r\nRange: bytes=";
    const auto at = head.find(key);
    if (at == std::string::npos) return std::nullopt;
    return std::stoull(head.substr(at + key.size()));
}

std::string part(const std::string& body, std::uint64_t first, std::uint64_t last,
                 std::uint64_t total, int status = 206) {
    return "HTTP/1.1 " + std::to_string(status) + " Partial\r\nConnection: close\r\n" +
           "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
           std::to_string(total) + "\r\nContent-Length: " + std::to_string(last - first + 1) +
           "\r\n\r\n" + body.substr(first, last - first + 1);
}

// Drops its first answer after kCut bytes of the body, then answers as told.
LoopbackHttpServer::Handler file_server(const std::string& body, RangeAnswer answer) {
    auto count = std::make_shared<std::atomic<int>>(0);
    return [body, answer, count](const std::string& head) {
        if ((*count)++ == 0) return head_200(body.size()) + body.substr(0, kCut);
        const auto start = range_start(head);
        const std::uint64_t last = body.size() - 1;
        if (!start) return head_200(body.size()) + body;
        switch (answer) {
            case RangeAnswer::PART:
                return part(body, *start, last, body.size());
            case RangeAnswer::IGNORED:
                return head_200(body.size()) + body;
            case RangeAnswer::WRONG_START:
                return part(body, *start + 1, last, body.size());
            case RangeAnswer::SHORT_PARTS:
                return part(body, *start, std::min<std::uint64_t>(*start + 19999, last),
                            body.size());
            case RangeAnswer::OTHER_TOTAL:
                return part(body, *start, last, body.size() + 1);
            case RangeAnswer::PART_AS_200:
                return part(body, *start, last, body.size(), 200);
        }
        return std::string();
    };
}

TEST(ResumedTransfer, ALostConnectionIsTakenUpAgainAndTheFileIsExact) {
    const std::string body = pattern(kSize);
    const std::vector<unsigned int> unbroken = {65536, 131072, 150000};
    struct Case {
        const char* name;
        RangeAnswer answer;
        // The Range of each request after the first ("" for none).
        std::vector<std::string> ranges;
        bool continued;  // the notices run on as if nothing broke
    };
    const std::string rest = "bytes=" + std::to_string(kCut) + "-";
    const Case cases[] = {
        {"206 with the rest", RangeAnswer::PART, {rest}, true},
        {"200 with the rest and its Content-Range", RangeAnswer::PART_AS_200, {rest}, true},
        {"206 in short parts",
         RangeAnswer::SHORT_PARTS,
         {rest, "bytes=120000-", "bytes=140000-"},
         true},
        {"Range ignored: starts again", RangeAnswer::IGNORED, {rest}, false},
        {"206 from the wrong place: whole file", RangeAnswer::WRONG_START, {rest, ""}, false},
        {"206 of another file: whole file", RangeAnswer::OTHER_TOTAL, {rest, ""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        LoopbackHttpServer server(file_server(body, c.answer));
        LogCapture log;
        Fetch fetch;
        const std::string local = dir.file("doc.jpg");
        ASSERT_TRUE(fetch.run(at(server.port()), "/doc.jpg", local));
        EXPECT_TRUE(fetch.stored);
        EXPECT_EQ(read_file(local), body);
        EXPECT_EQ(entries(dir.path()), std::set<std::string>{"doc.jpg"});

        const auto heads = server.requests();
        ASSERT_EQ(heads.size(), c.ranges.size() + 1);
        EXPECT_FALSE(range_start(heads[0]));
        for (std::size_t i = 0; i < c.ranges.size(); ++i) {
            const auto start = range_start(heads[i + 1]);
            EXPECT_EQ(start ? "bytes=" + std::to_string(*start) + "-" : "", c.ranges[i]);
        }
        const auto sizes = fetch.window.progress_sizes();
        ASSERT_FALSE(sizes.empty());
        EXPECT_EQ(sizes.back(), kSize);
        if (c.continued) {
            EXPECT_EQ(sizes, unbroken);
        }
        EXPECT_EQ(log.contains("not resumed: starting again from 0"), !c.continued);
        EXPECT_TRUE(error_lines(log).empty());
    }
}

// A server whose Range answers always end short: the attempts run out, and the
// partial file is never put in place as the whole one.
TEST(ResumedTransfer, AFileThatNeverCompletesIsNotTakenAsWhole) {
    const std::string body = pattern(kSize);
    TempDir dir;
    LoopbackHttpServer server([&body](const std::string& head) {
        const std::uint64_t start = range_start(head).value_or(0);
        // One byte at a time, each a well-formed 206 part.
        return start == 0 ? head_200(body.size()) + body.substr(0, kCut)
                          : part(body, start, start, body.size());
    });
    LogCapture log;
    Fetch fetch;
    const std::string local = dir.file("doc.jpg");
    EXPECT_FALSE(fetch.run(at(server.port()), "/doc.jpg", local));
    EXPECT_FALSE(fetch.stored);
    EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(HttpFileTransfer::kMaxAttempts));
    EXPECT_TRUE(entries(dir.path()).empty());
    const auto errors = error_lines(log);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "httpClient::get_file() Network-ERROR: body ended after " +
                             std::to_string(kCut + HttpFileTransfer::kMaxAttempts - 1) + " of " +
                             std::to_string(kSize) + " bytes");
}

}  // namespace
}  // namespace tarnwick
