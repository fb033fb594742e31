#pragma once

#include <string>

#include "tarnwick/record.h"

namespace tarnwick {

// Text-to-value mappings that the records apply to the device's texts and
// that SoapConst does not offer. Exact and case-sensitive; anything else, the
// empty text included, gives the enumeration's 0.

// "private" or "public".
SECURITY_MODE security_mode_from_text(const std::string& text);
// "color", "grayscale", "monochrome" or "mixed".
COLOR_MODE color_mode_from_text(const std::string& text);

}  // namespace tarnwick
