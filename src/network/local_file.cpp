/*
 * Wraps one POSIX descriptor: create opens it, write fills it, and close reports a failure that
 * the destructor would drop.
 */
#include "network/local_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarnwick {

LocalFile::~LocalFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool LocalFile::create(const std::string& path, std::string& error) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool LocalFile::write(const char* data, std::size_t n, std::string& error) {
    while (n > 0) {
        // ::write may take fewer bytes than asked: with 4 of 10 taken, the loop goes on with 6 at
        // data + 4.
        const ssize_t written = ::write(fd_, data, n);
        if (written < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            return false;
        }
        data += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

bool LocalFile::close(std::string& error) {
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    // Cleared before the result is checked, so that a failed close is not repeated by the
    // destructor.
    fd_ = -1;
    if (rc != 0 && errno != EINTR) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace tarnwick
