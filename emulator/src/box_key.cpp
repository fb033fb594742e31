#include "box_key.h"

namespace mfpemu {

std::optional<std::uint32_t> parse_box_number(std::string_view text) {
    const char* blanks = " \t\r\n\v\f";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return std::nullopt;
    auto last = text.find_last_not_of(blanks);
    text = text.substr(first, last - first + 1);
    // Nine digits always fit in 32 bits.
    if (text.size() > 9) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

}  // namespace mfpemu
