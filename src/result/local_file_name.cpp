#include "result/local_file_name.h"

namespace tarnwick {

namespace {

bool is_unsafe(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up belong to UTF-8 sequences and stay.
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
}

}  // namespace

std::string local_file_name(const char* dir, const std::string& name) {
    std::string path = (dir != nullptr && *dir != '\0') ? dir : ".";
    path += '/';
    if (name.empty() || name == "." || name == "..") {
        path += '_';
        return path;
    }
    for (char c : name) {
        path += is_unsafe(c) ? '_' : c;
    }
    return path;
}

}  // namespace tarnwick
