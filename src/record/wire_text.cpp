/*
 * Compares the text with each known word in turn and returns at the first match; "Color" with a
 * capital matches none and gives COLOR_MODE_UNKNOWN.
 */
#include "record/wire_text.h"

namespace tarnwick {

SECURITY_MODE security_mode_from_text(const std::string& text) {
    if (text == "private") return SECURITY_MODE_PRIVATE;
    if (text == "public") return SECURITY_MODE_PUBLIC;
    return SECURITY_MODE_UNKNOWN;
}

COLOR_MODE color_mode_from_text(const std::string& text) {
    if (text == "color") return COLOR_MODE_COLOR;
    if (text == "grayscale") return COLOR_MODE_GRAYSCALE;
    if (text == "monochrome") return COLOR_MODE_MONOCHROME;
    if (text == "mixed") return COLOR_MODE_MIXED;
    return COLOR_MODE_UNKNOWN;
}

}  // namespace tarnwick
