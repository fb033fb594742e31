#pragma once

// The page's files (HTML, CSS, JavaScript, icon), built into the program
// from tools/mfpbox/serve/assets/ by a CMake step: nothing is read from disk
// or fetched at run time.

#include <cstddef>
#include <string>

namespace mfpbox::serve {

struct Asset {
    const char* path;  // "/app.js"
    const char* content_type;
    const unsigned char* data;
    std::size_t size;
};

// The asset served at path ("/" is "/index.html"), nullptr when none is.
const Asset* find_asset(const std::string& path);

}  // namespace mfpbox::serve
