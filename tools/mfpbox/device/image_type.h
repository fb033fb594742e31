#pragma once

// The picture types as mfpbox's options, its --json output and serve's API
// spell them: pdf, tiff, jpg, png.

#include <optional>
#include <string>

#include "tarnwick/record.h"

namespace mfpbox {

// The type a name gives; none for any other text.
std::optional<tarnwick::IMAGE_TYPE> image_type_named(const std::string& name);

}  // namespace mfpbox
