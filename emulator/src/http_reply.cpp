#include "http_reply.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "soap_response.h"

namespace mfpemu {

namespace {

constexpr std::size_t kBlock = 64 * 1024;
constexpr const char* kXmlType = "text/xml; charset=utf-8";

// Writes the next block of [offset, end) to the sink; false when the sink fails.
bool write_block(const BodyFill& fill, std::vector<char>& buffer, std::uint64_t offset,
                 std::uint64_t end, httplib::DataSink& sink) {
    // Needs offset < end, which both providers check first; otherwise the unsigned difference
    // would wrap. The minimum is taken in 64 bits before narrowing, so n never exceeds the buffer.
    // A body of 100000 bytes goes out as 65536 and then 34464.
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, end - offset));
    fill(offset, buffer.data(), n);
    return sink.write(buffer.data(), n);
}

}  // namespace

bool answer_instead(const Misbehaviour& m, httplib::Response& res) {
    using Kind = Misbehaviour::Kind;
    switch (m.kind) {
        case Kind::Unavailable:
            res.status = 503;
            res.set_content("Service Unavailable", "text/plain");
            return true;
        case Kind::EmptyBody:
            res.status = 200;
            res.set_content("", kXmlType);
            return true;
        case Kind::MalformedXml:
            res.status = 200;
            res.set_content(malformed_envelope(), kXmlType);
            return true;
        case Kind::NoBody:
            res.status = 200;
            res.set_content(envelope_without_body(), kXmlType);
            return true;
        case Kind::WrongElement:
            res.status = 200;
            res.set_content(envelope_with_only(m.element), kXmlType);
            return true;
        case Kind::Raw:
            res.status = m.status;
            res.set_content(m.body, m.content_type);
            return true;
        case Kind::Delay:
        case Kind::DropMidBody:
        case Kind::Chunked:
        case Kind::UntilClose:
        case Kind::IgnoreRange:
        case Kind::Damage:
            return false;
    }
    return false;
}

void send_body(httplib::Response& res, const std::string& content_type, std::uint64_t size,
               BodyFill fill, const Misbehaviour* shape) {
    using Kind = Misbehaviour::Kind;
    // Shared because the provider is copied into the response and outlives this call; one buffer
    // then serves all blocks.
    auto buffer = std::make_shared<std::vector<char>>(kBlock);
    // Delay stands for "plain" here, since no branch below tests for it.
    Kind kind = shape ? shape->kind : Kind::Delay;
    if (kind == Kind::Chunked || kind == Kind::UntilClose) {
        auto provider = [fill, buffer, size](std::size_t offset, httplib::DataSink& sink) {
            // httplib is given no length in these two modes, so the provider itself must report
            // the end. An empty body ends on the first call.
            if (offset >= size) {
                sink.done();
                return true;
            }
            return write_block(fill, *buffer, offset, size, sink);
        };
        if (kind == Kind::Chunked) {
            res.set_chunked_content_provider(content_type, provider);
        } else {
            // Without a length or chunk framing, only the closing of the connection marks the end
            // of the body.
            res.set_content_provider(content_type, provider);
        }
        return;
    }
    if (size == 0) {
        // A provider of no bytes would go out without any Content-Length.
        res.set_content("", content_type);
        return;
    }
    std::uint64_t end = size;
    if (kind == Kind::DropMidBody) {
        // At least one byte is always missing, so the answer is never complete.
        std::uint64_t cut = shape->drop_after == 0 ? size / 2 : shape->drop_after;
        end = std::min(cut, size - 1);
    }
    // The full size is announced even when `end` is smaller, which lets the client notice the
    // missing bytes.
    res.set_content_provider(
        static_cast<std::size_t>(size), content_type,
        [fill, buffer, end](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset >= end) return false;  // fails the response: the socket closes
            return write_block(fill, *buffer, offset, end, sink);
        });
}

void send_text(httplib::Response& res, const std::string& content_type, std::string body,
               const Misbehaviour* shape) {
    using Kind = Misbehaviour::Kind;
    // Only these three kinds change how the bytes travel, so all others skip the streaming path.
    if (!shape || (shape->kind != Kind::DropMidBody && shape->kind != Kind::Chunked &&
                   shape->kind != Kind::UntilClose)) {
        res.set_content(std::move(body), content_type);
        return;
    }
    // The text moves to shared storage because the fill function reads it after this call returns.
    // The size is therefore taken from `text`, not from the moved-from `body`.
    auto text = std::make_shared<const std::string>(std::move(body));
    std::uint64_t size = text->size();
    send_body(
        res, content_type, size,
        [text](std::uint64_t offset, char* out, std::size_t n) {
            std::copy_n(text->data() + offset, n, out);
        },
        shape);
}

}  // namespace mfpemu
