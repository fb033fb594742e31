#pragma once

#include <string>

namespace tarnwick {

// The local file for a name built from the caller's or the device's texts,
// kept inside dir: dir ("." when null or empty) + "/" + the name, where every
// "/", "\\", NUL and control character of the name becomes "_" and a name
// that is empty, "." or ".." becomes "_", so that the path always names an
// entry inside dir, never dir itself or its parent. The directory itself is
// the caller's and is taken as it is.
std::string local_file_name(const char* dir, const std::string& name);

}  // namespace tarnwick
