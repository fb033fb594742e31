/*
 * Holds a directory open by descriptor and works on entries relative to it, so that after the
 * constructor the path text serves only for messages. A file goes through two names: it is created
 * under a random temporary one, then renamed to its final one after a check of what stands there.
 * An open failure is stored in the constructor and comes back as the reason from ready(), which
 * the checking and creating methods call first.
 */
#include "platform/local_directory.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/local_file.h"

namespace tarnwick {

namespace {

// Bytes of the final name kept in a temporary name, so that it stays within
// the 255 bytes a name may have.
constexpr std::size_t kNameKept = 200;
constexpr int kTemporaryTries = 16;

// A fresh random tag; a counter when the system has no randomness to give.
std::string random_tag() {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t value = 0;
    // GRND_NONBLOCK makes the call fail rather than wait early in boot; the process id and the
    // counter then keep tags apart between processes and between calls.
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != sizeof value) {
        value = (static_cast<std::uint64_t>(::getpid()) << 32) ^ ++counter;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

LocalDirectory::LocalDirectory(const char* dir)
    : path_(dir != nullptr && *dir != '\0' ? dir : ".") {
    // O_PATH: creating files needs write and search permission, not read.
    fd_ = ::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Saved at once, since later calls may overwrite errno.
    if (fd_ < 0) open_error_ = errno;
}

LocalDirectory::~LocalDirectory() {
    if (fd_ >= 0) ::close(fd_);
}

bool LocalDirectory::ready(std::string& where, std::string& reason) const {
    if (fd_ >= 0) return true;
    where = path_;
    reason = LocalFile::system_text(open_error_);
    return false;
}

bool LocalDirectory::may_replace(const std::string& name, std::string& where,
                                 std::string& reason) const {
    if (!ready(where, reason)) return false;
    where = path_of(name);
    // An empty name makes a path ending in "/", which is the directory itself.
    if (name.empty()) {
        reason = LocalFile::system_text(EISDIR);
        return false;
    }
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return true;
        reason = LocalFile::system_text(errno);
        return false;
    }
    if (S_ISREG(st.st_mode)) {
        if (st.st_nlink <= 1) return true;
        reason = "a file with other hard links, not written";
    } else if (S_ISLNK(st.st_mode)) {
        reason = "a symbolic link, not followed";
    } else if (S_ISDIR(st.st_mode)) {
        reason = LocalFile::system_text(EISDIR);
    } else {
        reason = "not a regular file, not written";
    }
    return false;
}

bool LocalDirectory::create_temporary(const std::string& name, LocalFile& file,
                                      std::string& temporary, std::string& where,
                                      std::string& reason) const {
    if (!ready(where, reason)) return false;
    for (int i = 0; i < kTemporaryTries; ++i) {
        // At most 1 + 200 + 1 + 16 + 14 = 232 bytes.
        temporary = "." + name.substr(0, kNameKept) + "." + random_tag() + kTemporarySuffix;
        if (file.create_new_at(fd_, temporary, reason)) return true;
        // Only a name already taken is worth another random tag; this relies on create_new_at
        // leaving errno as openat set it.
        if (errno != EEXIST) break;
    }
    where = path_of(temporary);
    return false;
}

bool LocalDirectory::rename(const std::string& temporary, const std::string& name,
                            std::string& where, std::string& reason) const {
    // Checked here because the entry may have changed since an earlier check; the call also sets
    // `where` for a failing rename below.
    if (!may_replace(name, where, reason)) return false;
    if (::renameat(fd_, temporary.c_str(), fd_, name.c_str()) != 0) {
        reason = LocalFile::system_text(errno);
        return false;
    }
    return true;
}

bool LocalDirectory::remove(const std::string& name) const {
    return fd_ >= 0 && ::unlinkat(fd_, name.c_str(), 0) == 0;
}

void LocalDirectory::split(const std::string& local, std::string& dir, std::string& name) {
    const auto slash = local.rfind('/');
    if (slash == std::string::npos) {
        dir = ".";
        name = local;
    } else {
        // "/a" gives "/" and "a", since cutting at 0 would leave an empty directory; "a/b/" gives
        // "a/b" and an empty name.
        dir = slash == 0 ? "/" : local.substr(0, slash);
        name = local.substr(slash + 1);
    }
}

}  // namespace tarnwick
