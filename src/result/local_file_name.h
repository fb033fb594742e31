#pragma once

#include <cstddef>
#include <string>

namespace tarnwick {

// Longest file name, in bytes, that Linux file systems take.
constexpr std::size_t kMaxFileNameBytes = 255;

// The local file for a name built from the caller's or the device's texts,
// kept inside dir: dir ("." when null or empty) + "/" + the name, where every
// "/", "\\", NUL and control character of the name becomes "_" and a name
// that is empty, "." or ".." becomes "_", so that the path always names an
// entry inside dir, never dir itself or its parent. The directory itself is
// the caller's and is taken as it is.
//
// A name longer than kMaxFileNameBytes is shortened to fit: cut at a UTF-8
// character boundary, followed by "~" and 16 hex digits of the SHA-256 of the
// whole name (so long names that share a prefix stay apart), and its
// extension. A name that fits is never changed.
std::string local_file_name(const char* dir, const std::string& name);

}  // namespace tarnwick
