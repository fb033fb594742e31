/*
 * Cuts surrounding blanks off box number text and turns the rest into the value that serves as a
 * box's key, refusing text that is not plain digits.
 */
#include "box_key.h"

namespace mfpemu {

namespace {
constexpr const char* kBlanks = " \t\r\n\v\f";
}

std::string trim_blanks(std::string_view text) {
    auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

std::optional<std::uint32_t> parse_box_number(std::string_view text) {
    auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
    // Nine digits always fit in 32 bits.
    if (text.size() > 9) return std::nullopt;
    // " 0012 " runs 0, 0, 1, 12; leading zeros count towards the nine digits.
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

}  // namespace mfpemu
