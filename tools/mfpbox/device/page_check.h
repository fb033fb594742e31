#pragma once

// Whether a downloaded page is whole, by the format it was asked in, before
// anything counts it as kept (and so before its original may be removed
// from the device): a PDF parsed by qpdf without recovery and every stream
// decoded (Flate data by zlib, check value included), every TIFF directory read and each strip or
// tile decoded by libtiff, a PNG decoded whole by libpng with every chunk's CRC checked, a JPEG
// decoded whole by libjpeg without a single warning. What a format cannot prove (bytes of an
// uncompressed picture changed in place) it does not claim to. Any thread: each check has its own
// decoder.

#include <string>

namespace mfpbox {

// The formats pages are asked in, by the tool's --type names.
enum class PageFormat { kPdf, kTiff, kPng, kJpeg };

// "pdf", "tiff", "png", "jpg"; false for any other name.
bool page_format_named(const std::string& name, PageFormat& format);

// Empty when the file at path is a whole page of that format; else what is
// wrong with it, for people ("not a whole PNG: IDAT: CRC error").
std::string check_page(const std::string& path, PageFormat format);

}  // namespace mfpbox
