// Generated file content: a type signature, then bytes of a counter-based
// generator, so that any range is computed without the bytes before it; or
// the bytes of a rendered picture.

#include <algorithm>
#include <cstring>
#include <string_view>

#include "file_frame.h"
#include "mfpemu/download.h"

namespace mfpemu {

namespace {

// TIFF needs the explicit length 4 because its signature ends in a NUL, where a view made from the
// bare literal would stop. Other types get an empty view, so generated bytes start at offset 0.
std::string_view signature(const std::string& image_type) {
    if (image_type == "TIFF") return std::string_view("II*\0", 4);
    if (image_type == "PDF") return "%PDF-1.4\n";
    if (image_type == "JPG") return "\xFF\xD8\xFF\xE0";
    if (image_type == "PNG") return "\x89PNG\r\n\x1A\n";
    return {};
}

std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    // unsigned char keeps bytes from 0x80 up from being sign-extended into the hash's high bits.
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// splitmix64 of the seed's hash plus the word index: eight bytes per word.
std::uint64_t word(std::uint64_t key, std::uint64_t index) {
    std::uint64_t z = key + (index + 1) * 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

}  // namespace

void PreparedFile::fill(std::uint64_t offset, char* out, std::size_t length) const {
    // A rendered picture is copied without framing; the range must lie within it, as nothing is
    // clamped here.
    if (content) {
        std::memcpy(out, content->data() + offset, length);
        return;
    }
    fill_unframed(offset, out, length);
    frame_generated(
        image_type, size, offset, out, length,
        [this](std::uint64_t at, char* body, std::size_t n) { fill_unframed(at, body, n); });
}

void PreparedFile::fill_unframed(std::uint64_t offset, char* out, std::size_t length) const {
    std::string_view sig = signature(image_type);
    std::uint64_t key = fnv1a(seed);
    std::size_t done = 0;
    while (done < length && offset + done < sig.size()) {
        out[done] = sig[offset + done];
        ++done;
    }
    while (done < length) {
        // The word follows from the position in the whole file, so a byte comes out the same
        // whichever range asks for it. After the 9-byte PDF signature, position 9 is byte 1 of
        // word 1. Shifting takes the low byte first on every host.
        std::uint64_t pos = offset + done;
        std::uint64_t w = word(key, pos / 8);
        for (unsigned b = static_cast<unsigned>(pos % 8); b < 8 && done < length; ++b, ++done) {
            out[done] = static_cast<char>((w >> (8 * b)) & 0xff);
        }
    }
}

std::string PreparedFile::bytes(std::uint64_t offset, std::uint64_t length) const {
    if (offset >= size) return {};
    // The test above keeps size - offset from wrapping. Size 100, offset 90 and length 50 give 10
    // bytes.
    std::uint64_t n = std::min(length, size - offset);
    std::string out(static_cast<std::size_t>(n), '\0');
    fill(offset, out.data(), out.size());
    return out;
}

std::string PreparedFile::content_type() const {
    if (image_type == "TIFF") return "image/tiff";
    if (image_type == "PDF") return "application/pdf";
    if (image_type == "JPG") return "image/jpeg";
    if (image_type == "PNG") return "image/png";
    return "application/octet-stream";
}

}  // namespace mfpemu
