#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

// Dotted text to a 32-bit IPv4 value in network byte order; a null or invalid
// text gives all ones (0xFFFFFFFF).
std::uint32_t ipv4_from_text(const char* text);

// A 32-bit IPv4 value in network byte order to dotted text.
std::string ipv4_to_text(std::uint32_t value);

}  // namespace tarnwick
