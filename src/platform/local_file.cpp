/*
 * Wraps one file descriptor through creation, writing, flushing and closing, with -1 meaning that
 * no file is open.
 */
#include "platform/local_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarnwick {

std::string LocalFile::system_text(int error) {
    char buffer[256];
    // The GNU strerror_r may return a fixed text instead of filling the buffer, so the returned
    // pointer is what counts.
    return ::strerror_r(error, buffer, sizeof buffer);
}

LocalFile::~LocalFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool LocalFile::create_new_at(int dir_fd, const std::string& name, std::string& reason) {
    if (fd_ >= 0) ::close(fd_);
    fd_ =
        ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        const int error = errno;
        reason = system_text(error);
        errno = error;  // the caller tells "exists" from other failures
        return false;
    }
    return true;
}

bool LocalFile::write(const char* data, std::size_t n, std::string& reason) {
    while (n > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t written = ::write(fd_, data, n);
        if (written < 0) {
            if (errno == EINTR) continue;
            reason = system_text(errno);
            return false;
        }
        data += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

bool LocalFile::rewind(std::string& reason) {
    // Truncating does not move the offset; without the seek the next write would leave a gap of
    // zeros at the start.
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
        reason = system_text(errno);
        return false;
    }
    return true;
}

bool LocalFile::sync(std::string& reason) {
    if (::fsync(fd_) != 0) {
        reason = system_text(errno);
        return false;
    }
    return true;
}

bool LocalFile::close(std::string& reason) {
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    // Cleared even on failure: Linux has released the number by then, and a second close could hit
    // a descriptor opened elsewhere.
    fd_ = -1;
    if (rc != 0 && errno != EINTR) {
        reason = system_text(errno);
        return false;
    }
    return true;
}

}  // namespace tarnwick
