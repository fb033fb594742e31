/*
 * Packs every three input bytes into four 6-bit alphabet indexes, pads a short last group with
 * "=", and only then breaks the finished text into lines if asked.
 */
#include "base64.h"

namespace mfpemu {

std::string base64_encode(const std::string& data, std::size_t line_length) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < data.size(); i += 3) {
        std::size_t n = data.size() - i < 3 ? data.size() - i : 3;
        // The cast stops bytes of 0x80 and above from sign-extending over the other positions. A
        // lone "M" gives v = 0x4D0000, indexes 19 and 16, hence "TQ==".
        unsigned v = static_cast<unsigned char>(data[i]) << 16;
        if (n > 1) v |= static_cast<unsigned char>(data[i + 1]) << 8;
        if (n > 2) v |= static_cast<unsigned char>(data[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[v & 63] : '=';
    }
    if (line_length == 0 || out.size() <= line_length) return out;
    std::string lines;
    lines.reserve(out.size() + out.size() / line_length);
    for (std::size_t i = 0; i < out.size(); i += line_length) {
        if (i > 0) lines += '\n';
        lines.append(out, i, line_length);
    }
    return lines;
}

}  // namespace mfpemu
