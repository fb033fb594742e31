#pragma once

// Unguessable texts from the system's random source (getrandom).

#include <cstddef>
#include <string>

namespace mfpemu {

// `bytes` random bytes as lower-case hex (2 * bytes characters). Throws
// std::runtime_error when the system gives no random bytes.
std::string random_hex(std::size_t bytes);

}  // namespace mfpemu
