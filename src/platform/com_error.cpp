#include "platform/com_error.h"

#include <cstdio>
#include <utility>

namespace tarnwick {

namespace {

struct KnownCode {
    std::uint32_t code;
    const char* text;
};

// Texts for the codes the library itself raises or meets.
constexpr KnownCode kKnownCodes[] = {
    {ComError::kInvalidPointer, "Invalid pointer"},
    {ComError::kUnspecified, "Unspecified error"},
    {0x8007000Eu, "Ran out of memory"},
    {0x80070057u, "The parameter is incorrect."},
};

}  // namespace

ComError::ComError(std::uint32_t code) : code_(code), message_(message_for(code)) {}

ComError::ComError(std::uint32_t code, std::string message)
    : code_(code), message_(std::move(message)) {}

// Out of line, so that the vtable and type information live in the library
// alone and every program catches the same type.
ComError::~ComError() = default;

std::string ComError::message_for(std::uint32_t code) {
    for (const KnownCode& known : kKnownCodes) {
        if (known.code == code) return known.text;
    }
    char buffer[64];
    if (code > 0x80040200u && code <= 0x8004FFFFu) {
        std::snprintf(buffer, sizeof buffer, "IDispatch error #%d",
                      static_cast<int>((code & 0xFFFFu) - 0x200u));
    } else {
        std::snprintf(buffer, sizeof buffer, "Unknown error 0x%0lX",
                      static_cast<unsigned long>(code));
    }
    return buffer;
}

}  // namespace tarnwick
