#include "platform/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarnwick {

namespace {

std::string system_text(int error) {
    char buffer[256];
    return ::strerror_r(error, buffer, sizeof buffer);
}

// Why an existing target may not be written, or "" when it may.
std::string refusal(const struct stat& st) {
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return "not a regular file, not written";
    if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
        return "a file with other hard links, not written";
    }
    return "";
}

}  // namespace

LocalFile::~LocalFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool LocalFile::create_at(int dir_fd, const std::string& name, std::string& reason) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (name.empty()) {
        reason = system_text(EISDIR);
        return false;
    }
    // No O_TRUNC yet: the target is looked at before anything of it changes.
    // O_NONBLOCK keeps a planted FIFO from blocking the open.
    const int fd = ::openat(dir_fd, name.c_str(),
                            O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if (error == ELOOP) {
            reason = "a symbolic link, not followed";
        } else if (error == ENXIO &&
                   ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                   !refusal(st).empty()) {
            reason = refusal(st);  // a FIFO nobody reads, or a socket
        } else {
            reason = system_text(error);
        }
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reason = system_text(errno);
        ::close(fd);
        return false;
    }
    reason = refusal(st);
    if (!reason.empty()) {
        ::close(fd);
        return false;
    }
    if ((S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        reason = system_text(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool LocalFile::write(const char* data, std::size_t n, std::string& reason) {
    while (n > 0) {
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

bool LocalFile::close(std::string& reason) {
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0 && errno != EINTR) {
        reason = system_text(errno);
        return false;
    }
    return true;
}

}  // namespace tarnwick
