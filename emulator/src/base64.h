#pragma once

// Base64 (standard alphabet, "=" padding) for thumbnail images.

#include <cstddef>
#include <string>

namespace mfpemu {

// The encoding of `data`; with line_length > 0 a line feed follows every
// line_length characters (not after the last one).
std::string base64_encode(const std::string& data, std::size_t line_length = 0);

}  // namespace mfpemu
