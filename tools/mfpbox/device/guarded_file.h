#pragma once

// Files that guard a secret or the device's trust (known_devices,
// config.toml, a password file, a --cacert file) are refused when someone
// else may change them, as ssh's StrictModes does: the file and every
// directory above it must belong to this user or root and be writable by
// nobody else. A world-writable directory with the sticky bit (/tmp) is
// taken when what it holds belongs to this user or root: there, nobody else
// may remove or rename it.

#include <string>

namespace mfpbox {

// Throws CommandError (78) naming the first file or directory of the path
// that someone else may change, and the chmod that mends it. `what` names
// the file in the line ("known_devices", "the password file"). A path that
// is not there yet is checked from the deepest directory that is.
void check_guarded_path(const std::string& path, const std::string& what);

// The same for a file already open as fd (checked as opened, so it cannot be
// swapped between the check and the read), then the directories of path.
// Anything but a regular file (a pipe of `<(pass show x)`, /dev/stdin) is
// taken as it is: no one else can write into it by its name.
void check_guarded_file(int fd, const std::string& path, const std::string& what);

}  // namespace mfpbox
