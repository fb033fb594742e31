#pragma once

#include <cstddef>

namespace tarnwick {

// The buffer size a decoding of length text bytes needs: (3 * length) / 4 + 16.
std::size_t base64_buffer_size(std::size_t length);

// Decodes standard base64 (RFC 4648 alphabet) into out, which must hold
// base64_buffer_size(length) bytes. Bytes outside the alphabet (line breaks,
// blanks, junk) are skipped; "=" counts as a character of value 0; a final
// group of one to three characters is dropped. One zero byte follows the
// data. Returns the bytes written, that zero byte included
// (3 * complete groups + 1); a null text writes nothing and gives 0.
// Stateless; any thread may call it.
std::size_t base64_decode(const char* text, std::size_t length, unsigned char* out);

}  // namespace tarnwick
