#pragma once

// Real pictures of a document's pages, for the documents and thumbnails that
// are rendered: a page shows its box, the document's name and its page number.

#include <cstdint>
#include <string>

namespace mfpemu {

struct PageText {
    std::string box;       // "User box 0001 General"
    std::string document;  // the document's name
    std::uint32_t page = 1;
    std::uint32_t page_count = 1;
    std::string page_size = "A4";  // A3, A4, A5, B4, B5, Letter, Legal; others draw A4
    bool color = true;             // false: shades of grey only
};

// One page as a file: "PDF" (vector, one page), "PNG", "TIFF" or "JPG" (at
// 100 dots per inch). Throws std::runtime_error when drawing or encoding fails.
std::string render_page(const PageText& text, const std::string& image_type);

// The page as a picture 128 pixels wide: JPEG for "JPG", TIFF for "TIFF",
// else PNG. Throws std::runtime_error when drawing or encoding fails.
std::string render_thumbnail(const PageText& text, const std::string& image_type);

}  // namespace mfpemu
