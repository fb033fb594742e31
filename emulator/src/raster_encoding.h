#pragma once

// Encoding a cairo image surface (CAIRO_FORMAT_RGB24) as a file: PNG through
// cairo, JPEG through libjpeg, TIFF through libtiff. Each throws
// std::runtime_error when its encoder fails.

#include <cairo.h>

#include <string>

namespace mfpemu {

std::string encode_png(cairo_surface_t* surface);
// The JPEG and TIFF files record `dpi` as their resolution.
std::string encode_jpeg(cairo_surface_t* surface, double dpi, int quality = 85);
// Deflate-compressed RGB strips.
std::string encode_tiff(cairo_surface_t* surface, double dpi);

}  // namespace mfpemu
