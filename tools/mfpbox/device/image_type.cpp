/*
 * Keeps the picture types in one table and answers lookups by name or type from it. The lookups
 * walk the rows in order and hand back a copy of the row, or nothing; the MIME type and extension
 * helpers turn nothing into a general fallback.
 */
#include "device/image_type.h"

namespace mfpbox {

const std::vector<ImageTypeRow>& image_types() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<ImageTypeRow> rows = {
        {tarnwick::IMAGE_TYPE_PDF, "pdf", "pdf", "application/pdf", true, PageFormat::kPdf},
        {tarnwick::IMAGE_TYPE_TIFF, "tiff", "tiff", "image/tiff", true, PageFormat::kTiff},
        {tarnwick::IMAGE_TYPE_JPG, "jpg", "jpg", "image/jpeg", false, PageFormat::kJpeg},
        {tarnwick::IMAGE_TYPE_PNG, "png", "png", "image/png", false, PageFormat::kPng},
    };
    return rows;
}

std::vector<std::string> image_type_names() {
    std::vector<std::string> names;
    for (const ImageTypeRow& row : image_types()) names.emplace_back(row.name);
    return names;
}

std::optional<ImageTypeRow> image_type_named(const std::string& name) {
    for (const ImageTypeRow& row : image_types()) {
        // Compared exactly: "pdf" is found, "PDF" is not.
        if (name == row.name) return row;
    }
    return std::nullopt;
}

std::optional<ImageTypeRow> image_type_row(tarnwick::IMAGE_TYPE type) {
    for (const ImageTypeRow& row : image_types()) {
        if (type == row.type) return row;
    }
    return std::nullopt;
}

const char* mime_type_of(tarnwick::IMAGE_TYPE type) {
    const auto row = image_type_row(type);
    // The row is a local copy, but mime points to a string literal, so the pointer outlives it.
    return row ? row->mime : "application/octet-stream";
}

const char* extension_of(tarnwick::IMAGE_TYPE type) {
    const auto row = image_type_row(type);
    return row ? row->extension : "bin";
}

}  // namespace mfpbox
