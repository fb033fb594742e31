#pragma once

// Decoding image files with the reference libraries (libpng, libtiff,
// libjpeg), to check that what the emulator serves is a real picture.

#include <optional>
#include <string>
#include <vector>

namespace mfpemu_test {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // width * height * 3 bytes, row by row

    // How many pixels have every channel below `level` (dark ink).
    std::size_t dark_pixels(int level = 96) const;
};

// Each decodes the whole file; nullopt (with the decoder's complaint in
// `error`) when it is not a valid file of that type.
std::optional<Picture> decode_png(const std::string& bytes, std::string* error = nullptr);
std::optional<Picture> decode_jpeg(const std::string& bytes, std::string* error = nullptr);
std::optional<Picture> decode_tiff(const std::string& bytes, std::string* error = nullptr);

}  // namespace mfpemu_test
