#pragma once

// Writing an HTTP answer body as it is meant to be sent or as a misbehaviour
// spoils it: shared by the SOAP endpoint and the file GETs.

#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "mfpemu/misbehaviour.h"

namespace mfpemu {

// Writes bytes [offset, offset + n) of a body into `out`.
using BodyFill = std::function<void(std::uint64_t offset, char* out, std::size_t n)>;

// Answers with status, body and content type when `m` replaces the answer
// (Unavailable, EmptyBody, MalformedXml, NoBody, WrongElement, Raw) and
// returns true; false for the others, which shape the normal answer.
bool answer_instead(const Misbehaviour& m, httplib::Response& res);

// Sets a body of `size` bytes produced by `fill`, streamed in blocks: with
// its Content-Length, or shaped by `shape` (DropMidBody, Chunked,
// UntilClose; null or any other kind: plain).
void send_body(httplib::Response& res, const std::string& content_type, std::uint64_t size,
               BodyFill fill, const Misbehaviour* shape);

// The same for a body held in memory; a plain answer is set as it is.
void send_text(httplib::Response& res, const std::string& content_type, std::string body,
               const Misbehaviour* shape);

}  // namespace mfpemu
