/*
 * Walks text one UTF-8 character at a time through for_each_char, whose callback returns false to
 * stop early. printable escapes what the terminal must not receive, while display_width and
 * fit_width add up columns_of for each character. The two measuring functions do not escape, so
 * their widths match the screen only for text that has been through printable.
 */
#include "term/terminal_text.h"

#include <utf8proc.h>

#include <cstdio>

namespace mfpbox {

namespace {

// Calls each(start, length, code point or -1 for a byte that is no UTF-8)
// for every character of text.
template <typename Each>
void for_each_char(std::string_view text, Each&& each) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    std::size_t at = 0;
    while (at < text.size()) {
        utf8proc_int32_t code = -1;
        const utf8proc_ssize_t n =
            utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(text.size() - at), &code);
        // A failed decode steps over one byte, so the loop still advances and decoding resumes at
        // the next byte.
        const std::size_t length = n > 0 ? static_cast<std::size_t>(n) : 1;
        if (!each(at, length, n > 0 ? code : -1)) return;
        at += length;
    }
}

bool is_control(utf8proc_int32_t code) {
    return (code < 0x20 && code != '\t') || (code >= 0x7f && code < 0xa0);
}

int columns_of(utf8proc_int32_t code) {
    if (code < 0 || is_control(code)) return 1;
    return utf8proc_charwidth(code);
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_char(text, [&](std::size_t at, std::size_t length, utf8proc_int32_t code) {
        if (code >= 0 && !is_control(code)) {
            out.append(text.substr(at, length));
            return true;
        }
        // A C1 control is two bytes in UTF-8: each shows as it is written.
        for (std::size_t i = 0; i < length; ++i) {
            // Holds the backslash, x, two hex digits and the closing null. The cast to unsigned
            // char keeps a byte such as 0x9b at two digits where char is signed.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x",
                          static_cast<unsigned char>(text[at + i]));
            out += escaped;
        }
        return true;
    });
    return out;
}

std::size_t display_width(std::string_view text) {
    std::size_t width = 0;
    for_each_char(text, [&](std::size_t, std::size_t, utf8proc_int32_t code) {
        width += static_cast<std::size_t>(columns_of(code));
        return true;
    });
    return width;
}

std::string fit_width(std::string_view text, std::size_t columns) {
    std::size_t width = 0;
    std::size_t end = 0;
    for_each_char(text, [&](std::size_t at, std::size_t length, utf8proc_int32_t code) {
        const auto w = static_cast<std::size_t>(columns_of(code));
        // With 2 columns, "a" and then a wide character stops at 1 + 2 > 2 and returns "a".
        // Combining marks add 0, so they stay with their base character even when the width is
        // used up.
        if (width + w > columns) return false;
        width += w;
        end = at + length;
        return true;
    });
    return std::string(text.substr(0, end));
}

}  // namespace mfpbox
