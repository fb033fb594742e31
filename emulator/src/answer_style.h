#pragma once

// Rewrites a finished answer in the form of the device's answer style
// (AnswerStyle in device.h); the meaning stays the same.

#include <pugixml.hpp>

#include "mfpemu/device.h"

namespace mfpemu {

// The answer's envelope as its style writes it: for Encoded, the result
// element's content typed and its records moved into multiRef elements;
// for Pieces, every text of the result (or fault) split. Literal leaves it.
void restyle_answer(pugi::xml_document& doc, AnswerStyle style);

}  // namespace mfpemu
