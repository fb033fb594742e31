#pragma once

#include <cstddef>
#include <string>

namespace tarnwick {

// Length of one "<<< RECV: " piece, in bytes; with the prefix a piece stays
// within the log's message limit.
constexpr std::size_t RECV_LOG_PIECE = 450;

// The XML text with the content of every element whose local name ends in
// "Password" replaced by "****". Empty elements stay empty. Meant for text
// the XML library wrote (well-formed); an element left open at the end is
// masked to the end.
std::string mask_password_elements(const std::string& xml);

// Writes the text at INFO as consecutive "<<< RECV: %s" lines of at most
// RECV_LOG_PIECE bytes each, in order; nothing for an empty text. A piece may
// end inside a character or a tag.
void write_recv_log(const std::string& text);

}  // namespace tarnwick
