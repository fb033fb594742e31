#pragma once

// Ways the emulator can answer wrongly on purpose, armed by a test before the
// call that should meet them.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>

#include "mfpemu/mutex.h"

namespace mfpemu {

struct Misbehaviour {
    enum class Kind {
        Delay,         // wait `delay`, then answer normally (stop cuts the wait short)
        Unavailable,   // HTTP 503, text body "Service Unavailable"; request not performed
        EmptyBody,     // HTTP 200 with an empty body; not performed
        MalformedXml,  // HTTP 200, an envelope cut off inside a tag; not performed
        NoBody,        // HTTP 200, a well-formed envelope without Body; not performed
        WrongElement,  // HTTP 200, Body holding only <`element`/>; not performed
        Raw,           // `status` with `body` and `content_type` as given; not performed
        DropMidBody,   // the normal answer (performed) announced with its full
                       // Content-Length, cut after `drop_after` bytes, connection closed
        Chunked,       // the normal answer (performed), chunked, without Content-Length
        UntilClose,    // the normal answer (performed) without Content-Length or
                       // chunks: the body ends when the connection closes
        IgnoreRange,   // file GETs: a Range header is not honoured; HTTP 200 with the
                       // whole file, as a server without range support answers
        Damage,        // file GETs: the normal answer with its full length, but
                       // `damage_length` bytes of the file from `damage_at` inverted
                       // (XOR 0xFF), as a bad cable or proxy would change them
    };

    Kind kind = Kind::Delay;
    std::chrono::milliseconds delay{0};                    // Delay
    int status = 200;                                      // Raw
    std::string body;                                      // Raw
    std::string content_type = "text/xml; charset=utf-8";  // Raw
    std::string element = "UNEXPECTED_RESPONSE";           // WrongElement
    std::size_t drop_after = 0;      // DropMidBody: bytes sent; 0 means half the answer
    std::uint64_t damage_at = 0;     // Damage: the file's first changed byte; 0: its middle
    std::size_t damage_length = 16;  // Damage: how many bytes change (cut at the end)
    // Only requests for this method count; empty: any request. For file GETs
    // (Emulator::arm_file) it is matched against the GET's path instead.
    std::string method;

    static Misbehaviour delayed(std::chrono::milliseconds delay);
    static Misbehaviour unavailable();
    static Misbehaviour empty_body();
    static Misbehaviour malformed_xml();
    static Misbehaviour no_body();
    static Misbehaviour wrong_element(std::string element = "UNEXPECTED_RESPONSE");
    static Misbehaviour raw(int status, std::string body,
                            std::string content_type = "text/xml; charset=utf-8");
    static Misbehaviour drop_mid_body(std::size_t after_bytes = 0);
    static Misbehaviour chunked();
    static Misbehaviour until_close();
    static Misbehaviour ignore_range();
    static Misbehaviour damaged(std::uint64_t at = 0, std::size_t length = 16);
    // raw(404, "Not Found", "text/plain").
    static Misbehaviour not_found();

    // The same misbehaviour, limited to requests for `method` ("getDocList"),
    // or, armed for file GETs, to that path.
    Misbehaviour only_for(std::string method_name) const;
};

// The armed misbehaviours, in the order they were armed. Thread-safe.
class MisbehaviourPlan {
  public:
    // The next `count` requests that match `m.method` meet `m`, after the
    // requests of what was armed before it.
    void arm(Misbehaviour m, int count = 1);
    // For a request of `method` ("" when it could not be parsed): the first
    // armed entry that matches, counted down by one; nullopt if none.
    std::optional<Misbehaviour> take(const std::string& method);
    // Requests still to be spoilt by what is armed.
    int pending() const;
    void clear();

  private:
    struct Entry {
        Misbehaviour what;
        int remaining;
    };
    mutable Mutex mutex_;
    std::list<Entry> entries_ MFPEMU_GUARDED_BY(mutex_);
};

}  // namespace mfpemu
