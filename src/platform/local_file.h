#pragma once

#include <cstddef>
#include <string>

namespace tarnwick {

// A local file written from the start: created if absent, truncated if
// present, in binary. Failures give the system's text (strerror) or, for a
// refused target, a text that says why. Closed by the destructor at the
// latest; what was written stays.
class LocalFile {
  public:
    LocalFile() = default;
    ~LocalFile();
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    // Creates the file `name` (one path component) inside the directory held
    // open by dir_fd. The name is never followed when it is a symbolic link,
    // and a target that is a FIFO, a socket or a regular file with other hard
    // links is refused before anything is truncated, so that nothing planted
    // in the directory can carry the write elsewhere.
    bool create_at(int dir_fd, const std::string& name, std::string& reason);
    // Writes all n bytes, or fails.
    bool write(const char* data, std::size_t n, std::string& reason);
    // Closing can report a late write failure, so it is checked too.
    bool close(std::string& reason);

    bool is_open() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace tarnwick
