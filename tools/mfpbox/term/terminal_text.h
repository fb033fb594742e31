#pragma once

// Text for a terminal: what the device sent made harmless (no control
// sequence reaches the terminal) and measured in the columns it takes, by
// utf8proc's character widths (wide characters take two, combining ones none).

#include <cstddef>
#include <string>
#include <string_view>

namespace mfpbox {

// The text with control bytes (C0 but for tab, DEL, C1) and bytes that are
// no part of a UTF-8 character shown as "\x1b"; a backslash stays as it is.
std::string printable(std::string_view text);

// The columns the text takes; control and invalid bytes count one each (as
// printable shows them, they take more: measure the printable text).
std::size_t display_width(std::string_view text);

// The longest start of text, in whole characters, that takes at most columns.
std::string fit_width(std::string_view text, std::size_t columns);

}  // namespace mfpbox
