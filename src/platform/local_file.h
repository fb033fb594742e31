#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnwick {

// A local file created new and written from the start, in binary. Failures
// give the system's text (strerror). Closed by the destructor at the latest.
class LocalFile {
  public:
    LocalFile() = default;
    ~LocalFile();
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    // Creates the file `name` (one path component) inside the directory held
    // open by dir_fd; fails with EEXIST when any entry of that name exists,
    // a symbolic link included, so that nothing planted is written through.
    bool create_new_at(int dir_fd, const std::string& name, std::string& reason);
    // Writes all n bytes, or fails.
    bool write(const char* data, std::size_t n, std::string& reason);
    // Empties the file and writes from its start again.
    bool rewind(std::string& reason);
    // Flushes the file's data to the disk.
    bool sync(std::string& reason);
    // Closing can report a late write failure, so it is checked too.
    bool close(std::string& reason);

    bool is_open() const { return fd_ >= 0; }

    // The system's text for an errno value.
    static std::string system_text(int error);

  private:
    int fd_ = -1;
};

}  // namespace tarnwick
