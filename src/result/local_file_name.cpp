#include "result/local_file_name.h"

#include <openssl/sha.h>

namespace tarnwick {

namespace {

// Longest tail after the last "." that is kept as the extension.
constexpr std::size_t kMaxExtensionBytes = 16;
// "~" and 16 hex digits.
constexpr std::size_t kHashBytes = 17;

bool is_unsafe(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up belong to UTF-8 sequences and stay.
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// "~" and the first 8 bytes of the SHA-256 of name in hex: stable across
// runs and versions, so a shortened name is the same every time.
std::string hash_tag(const std::string& name) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(name.data()), name.size(), digest);
    static const char kHex[] = "0123456789abcdef";
    std::string tag = "~";
    for (std::size_t i = 0; i < (kHashBytes - 1) / 2; ++i) {
        tag += kHex[digest[i] >> 4];
        tag += kHex[digest[i] & 0x0F];
    }
    return tag;
}

// safe (already free of unsafe bytes) cut to kMaxFileNameBytes; original is
// the name as given, whose hash tells shortened names apart.
std::string shortened(const std::string& safe, const std::string& original) {
    const std::size_t dot = safe.rfind('.');
    const bool has_extension =
        dot != std::string::npos && dot > 0 && safe.size() - dot <= kMaxExtensionBytes;
    const std::string extension = has_extension ? safe.substr(dot) : "";
    std::size_t end = kMaxFileNameBytes - kHashBytes - extension.size();
    // Back off at most three bytes: a longer run of continuation bytes is no
    // UTF-8 character and may be cut anywhere.
    for (int i = 0; i < 3 && end > 0 && is_continuation(safe[end]); ++i) --end;
    return safe.substr(0, end) + hash_tag(original) + extension;
}

}  // namespace

std::string local_file_name(const char* dir, const std::string& name) {
    std::string path = (dir != nullptr && *dir != '\0') ? dir : ".";
    path += '/';
    if (name.empty() || name == "." || name == "..") {
        path += '_';
        return path;
    }
    std::string safe;
    safe.reserve(name.size());
    for (char c : name) {
        safe += is_unsafe(c) ? '_' : c;
    }
    path += safe.size() <= kMaxFileNameBytes ? safe : shortened(safe, name);
    return path;
}

}  // namespace tarnwick
