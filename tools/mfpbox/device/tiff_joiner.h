#pragma once

// Joins TIFF files into one multi-page TIFF with libtiff: every directory
// (page) of every file, in order, becomes one directory of the output.

#include <string>
#include <vector>

namespace mfpbox::sync {

// Writes into the open file `out_fd` (left open, not synced). Stripped
// pages are copied as they are (their compressed strips and tags); tiled
// ones are decoded and written again as RGBA strips. False with the reason
// when a file is not a TIFF libtiff can read or the output fails.
bool join_tiff(const std::vector<std::string>& pages, int out_fd, std::string& reason);

}  // namespace mfpbox::sync
