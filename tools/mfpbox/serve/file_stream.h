#pragma once

// A file sent as the body of an answer in pieces read from disk as the
// client takes them: a download of any size holds one piece in memory. The
// file stays readable while it is sent, also when its job drops it.

#include <httplib.h>

#include <string>

namespace mfpbox::serve {

// What is read from disk per piece.
constexpr std::size_t kFilePieceBytes = 256 * 1024;

// Sets the body of res to the file; false (res untouched) when it cannot be
// opened.
bool send_file(httplib::Response& res, const std::string& path, const std::string& content_type);

}  // namespace mfpbox::serve
