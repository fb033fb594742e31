#pragma once

#include <cstddef>
#include <string>

namespace tarnwick {

// A local file written from the start: created if absent, truncated if
// present, in binary. Failures give the system's text (strerror). Closed by
// the destructor at the latest; what was written stays.
class LocalFile {
  public:
    LocalFile() = default;
    ~LocalFile();
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    bool create(const std::string& path, std::string& error);
    // Writes all n bytes, or fails.
    bool write(const char* data, std::size_t n, std::string& error);
    // Closing can report a late write failure, so it is checked too.
    bool close(std::string& error);

    bool is_open() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace tarnwick
