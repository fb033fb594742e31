/*
 * Decodes base64 text through a 256-entry table, indexed by byte, that gives a 6-bit value or a
 * skip mark. Four values gather in a 24-bit group, which is then written as three bytes.
 */
#include "result/base64.h"

#include <array>
#include <cstdint>

namespace tarnwick {

namespace {

constexpr std::int8_t kSkip = -1;

constexpr std::array<std::int8_t, 256> make_table() {
    std::array<std::int8_t, 256> table{};
    // Filled first, because an entry left at zero would read as 'A'.
    for (auto& entry : table) {
        entry = kSkip;
    }
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    // Lets padding complete a group: "QQ==" gives 0x41, 0, 0 and then the closing zero, so 4 is
    // returned.
    table[static_cast<unsigned char>('=')] = 0;
    return table;
}

// Built at compile time, so no thread ever sees it half made.
constexpr std::array<std::int8_t, 256> kTable = make_table();

}  // namespace

std::size_t base64_buffer_size(std::size_t length) { return (3 * length) / 4 + 16; }

std::size_t base64_decode(const char* text, std::size_t length, unsigned char* out) {
    if (text == nullptr) {
        return 0;
    }
    std::size_t written = 0;
    std::uint32_t accumulator = 0;
    int count = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // The cast keeps bytes above 0x7F from becoming negative indexes where char is signed.
        const std::int8_t value = kTable[static_cast<unsigned char>(text[i])];
        if (value == kSkip) {
            continue;
        }
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            out[written++] = static_cast<unsigned char>(accumulator >> 16);
            out[written++] = static_cast<unsigned char>(accumulator >> 8);
            out[written++] = static_cast<unsigned char>(accumulator);
            accumulator = 0;
            count = 0;
        }
    }
    out[written++] = 0;
    return written;
}

}  // namespace tarnwick
