#pragma once

// What a stored document is on disk: its size and SHA-256, so that a later
// pass can tell whether the file in DIR is still the one that was stored
// before it lets the device's copy go. A document stored as a folder of
// pages (PNG, JPG) counts as the pages it holds: the size is their sum, the
// digest covers each entry's name, size and bytes in name order, so a page
// taken away, renamed or changed shows.

#include <cstdint>
#include <optional>
#include <string>

namespace mfpbox::sync {

struct Fingerprint {
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits; empty when not taken
};

// The fingerprint of `name` inside the directory dir_fd (a regular file, or
// a folder of regular files; links are not followed); with with_digest
// false only the size is taken, which reads no file. nullopt when it is not
// there (errno ENOENT) or cannot be read (errno set).
std::optional<Fingerprint> fingerprint_at(int dir_fd, const std::string& name, bool with_digest);

}  // namespace mfpbox::sync
