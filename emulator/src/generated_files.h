#pragma once

// The content a download or a thumbnail is given: which seed and size.

#include <string>

#include "device_state.h"
#include "mfpemu/download.h"

namespace mfpemu {

// True for "TIFF", "PDF", "JPG" and "PNG".
bool known_image_type(const std::string& text);

// The file prepared for one page of a document of the box.
PreparedFile download_file(const DeviceSettings& settings, const BoxKey& box,
                           const std::string& box_number, const Document& doc, std::uint32_t page,
                           const std::string& image_type);

// The thumbnail image of a document of the box, in the current style.
PreparedFile thumbnail_file(const DeviceSettings& settings, const BoxKey& box,
                            const std::string& box_number, const Document& doc);

}  // namespace mfpemu
