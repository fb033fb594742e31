#include "platform/local_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/local_file.h"

namespace tarnwick {

LocalDirectory::LocalDirectory(const char* dir)
    : path_(dir != nullptr && *dir != '\0' ? dir : ".") {
    // O_PATH: creating files needs write and search permission, not read.
    fd_ = ::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) open_error_ = errno;
}

LocalDirectory::~LocalDirectory() {
    if (fd_ >= 0) ::close(fd_);
}

bool LocalDirectory::ready(std::string& where, std::string& reason) const {
    if (fd_ >= 0) return true;
    char buffer[256];
    where = path_;
    reason = ::strerror_r(open_error_, buffer, sizeof buffer);
    return false;
}

bool LocalDirectory::create(const std::string& name, LocalFile& file, std::string& where,
                            std::string& reason) const {
    if (!ready(where, reason)) return false;
    if (!file.create_at(fd_, name, reason)) {
        where = path_of(name);
        return false;
    }
    return true;
}

void LocalDirectory::split(const std::string& local, std::string& dir, std::string& name) {
    const auto slash = local.rfind('/');
    if (slash == std::string::npos) {
        dir = ".";
        name = local;
    } else {
        dir = slash == 0 ? "/" : local.substr(0, slash);
        name = local.substr(slash + 1);
    }
}

}  // namespace tarnwick
