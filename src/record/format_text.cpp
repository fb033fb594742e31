/*
 * Formats in two passes: first into a 256-byte stack buffer, then, if the reported length doesn't
 * fit, straight into a string sized to it.
 */
#include "record/format_text.h"

#include <cstdarg>
#include <cstdio>

namespace tarnwick {

std::string format_text(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The first pass uses up args, so the second needs its own copy.
    va_copy(again, args);
    char small[256];
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    if (length < 0) {
        va_end(again);
        return text;
    }
    // 255 characters still fit beside the NUL; 256 take the second pass.
    if (static_cast<std::size_t>(length) < sizeof small) {
        text.assign(small, static_cast<std::size_t>(length));
    } else {
        text.resize(static_cast<std::size_t>(length));
        // The string's own terminator slot takes the formatter's NUL.
        std::vsnprintf(&text[0], text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

}  // namespace tarnwick
