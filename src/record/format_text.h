#pragma once

#include <string>

namespace tarnwick {

// printf-style formatting into a string of whatever length the result needs,
// so record texts are never cut. Used by the records' toString.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tarnwick
