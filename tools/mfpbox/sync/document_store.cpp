/*
 * Holds one descriptor of the folder, opened and locked in the constructor, and gives the file
 * calls names relative to it. A document is made with create_temp_file() or create_temp_folder(),
 * gets its final name from reserve(), and commit() joins the two; release() gives the reservation
 * up. Parallel jobs share the counter and the reserved names, both under lock_. The constructor
 * and make_work_dir() throw on failure, while the steps of storing return false with a reason.
 */
#include "sync/document_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "base/exit_code.h"
#include "sync/ledger.h"
#include "sync/name_template.h"

namespace mfpbox::sync {

namespace {

std::string errno_text() { return std::strerror(errno); }

// Opens the entry anew just to sync it: fsync covers the file's written data whichever descriptor
// wrote it. A symbolic link is refused.
bool fsync_at(int dir_fd, const std::string& name, int flags) {
    const int fd = openat(dir_fd, name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

}  // namespace

DocumentStore::DocumentStore(const std::string& dir, bool look_only)
    : dir_(dir.empty() ? "." : dir) {
    if (look_only) {
        dir_fd_ = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir_fd_ < 0 && errno == ENOENT) return;
    } else {
        std::error_code ec;
        // The error is not looked at here: if the folder is missing, the open below fails and
        // gives the reason.
        std::filesystem::create_directories(dir_, ec);
        dir_fd_ = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (dir_fd_ < 0 || (!look_only && access(dir_.c_str(), W_OK | X_OK) != 0)) {
        throw CommandError(EXIT_CANT_CREATE, "cannot store documents in " + dir_ + ": " +
                                                 errno_text() + "; give a writable DIR");
    }
    if (flock(dir_fd_, LOCK_EX | LOCK_NB) != 0) {
        // The destructor does not run for a constructor that throws, so the descriptor is closed
        // here.
        close(dir_fd_);
        throw CommandError(EXIT_TEMPFAIL, "another mfpbox sync or watch is working in " + dir_ +
                                              "; let it finish, or give another DIR");
    }
}

DocumentStore::~DocumentStore() {
    // It is -1 after a dry run on a missing folder. Closing also gives up the flock.
    if (dir_fd_ >= 0) close(dir_fd_);
}

// Gives names such as .mfpbox-tmp-4321-7-0a1b2c3d: process id, counter, random part. The counter
// keeps names apart within the process; the random part helps against leftovers of an earlier
// process with the same id. The generator is per thread and needs no lock.
std::string DocumentStore::temp_name() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    unsigned long n = 0;
    {
        tarnwick::LockGuard guard(lock_);
        n = ++counter_;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%d-%lu-%08llx", static_cast<int>(getpid()), n,
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFu));
    return std::string(kTempPrefix) + text;
}

void DocumentStore::sweep() {
    // closedir() closes the descriptor it was given, so it gets a duplicate and dir_fd_ stays open
    // and locked.
    DIR* listing = fdopendir(dup(dir_fd_));
    if (listing == nullptr) return;
    // Names are collected first, so that nothing is removed while the folder is being read.
    std::vector<std::string> found;
    const std::size_t prefix = std::strlen(kTempPrefix);
    while (dirent* entry = readdir(listing)) {
        if (std::strncmp(entry->d_name, kTempPrefix, prefix) == 0)
            found.emplace_back(entry->d_name);
    }
    closedir(listing);
    for (const std::string& name : found) discard(name);
}

std::string DocumentStore::make_work_dir(unsigned int job) {
    const std::string name = std::string(kTempPrefix) + "work-" + std::to_string(job);
    // The name is fixed per job, so a folder left by an earlier run would make mkdirat fail with
    // EEXIST.
    discard(name);
    if (mkdirat(dir_fd_, name.c_str(), 0700) != 0) {
        throw CommandError(EXIT_CANT_CREATE, "cannot make the work folder " + path_of(name) + ": " +
                                                 errno_text() + "; give a writable DIR");
    }
    return path_of(name);
}

void DocumentStore::remove_work_dir(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

bool DocumentStore::create_temp_file(std::string& name, int& fd, std::string& reason) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        name = temp_name();
        fd =
            openat(dir_fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) return true;
        // Only a name clash is worth another try with a new name.
        if (errno != EEXIST) break;
    }
    reason = "cannot create a file in " + dir_ + ": " + errno_text();
    return false;
}

bool DocumentStore::create_temp_folder(std::string& name, std::string& reason) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        name = temp_name();
        if (mkdirat(dir_fd_, name.c_str(), 0755) == 0) return true;
        if (errno != EEXIST) break;
    }
    reason = "cannot create a folder in " + dir_ + ": " + errno_text();
    return false;
}

bool DocumentStore::move_into(const std::string& folder, const std::string& page_path,
                              const std::string& as, std::string& reason) {
    const std::string target = folder + "/" + as;
    // page_path is an ordinary path, while target is relative to the store's folder. A rename
    // works only within one file system, which holds for pages from make_work_dir().
    if (renameat(AT_FDCWD, page_path.c_str(), dir_fd_, target.c_str()) != 0 ||
        !fsync_at(dir_fd_, target, O_RDONLY)) {
        reason = "cannot keep page " + as + " in " + dir_ + ": " + errno_text();
        return false;
    }
    return true;
}

bool DocumentStore::sync_folder(const std::string& folder, std::string& reason) {
    if (fsync_at(dir_fd_, folder, O_RDONLY | O_DIRECTORY)) return true;
    reason = "cannot sync " + path_of(folder) + ": " + errno_text();
    return false;
}

void DocumentStore::discard(const std::string& name) {
    // An entry already gone counts as done. unlinkat without AT_REMOVEDIR fails on a folder, which
    // remove_all then takes with its contents.
    if (unlinkat(dir_fd_, name.c_str(), 0) == 0 || errno == ENOENT) return;
    std::error_code ec;
    std::filesystem::remove_all(path_of(name), ec);
}

std::string DocumentStore::reserve(const std::string& base) {
    // The lock spans the check and the insert, so two jobs cannot both find a name free. With x in
    // the folder and x-2 reserved, the result is x-3.
    tarnwick::LockGuard guard(lock_);
    for (unsigned int n = 1;; ++n) {
        const std::string name = NameTemplate::numbered(base, n);
        if (reserved_.count(name) == 0 && !exists(name)) {
            reserved_.insert(name);
            return name;
        }
    }
}

void DocumentStore::release(const std::string& name) {
    tarnwick::LockGuard guard(lock_);
    reserved_.erase(name);
}

bool DocumentStore::commit(const std::string& temp, const std::string& name, std::string& reason) {
    if (renameat2(dir_fd_, temp.c_str(), dir_fd_, name.c_str(), RENAME_NOREPLACE) != 0) {
        // Saved because building the message may change errno, and the caller tells a taken name
        // by EEXIST.
        const int error = errno;
        reason = "cannot rename into " + path_of(name) + ": " + std::strerror(error);
        errno = error;
        return false;
    }
    // Makes the rename itself durable. A failure here comes after the rename, so the entry already
    // has its final name.
    if (fsync(dir_fd_) != 0) {
        reason = "cannot sync " + dir_ + ": " + errno_text();
        return false;
    }
    return true;
}

bool DocumentStore::exists(const std::string& name) const {
    struct stat st {};
    // A dangling symbolic link counts as an entry, and so does a name that cannot be checked.
    return fstatat(dir_fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

}  // namespace mfpbox::sync

namespace mfpbox::sync {

std::optional<Fingerprint> DocumentStore::fingerprint(const std::string& name,
                                                      bool with_digest) const {
    return fingerprint_at(dir_fd_, name, with_digest);
}

std::string DocumentStore::check_stored(const LedgerEntry& row, bool with_digest) const {
    // Cleared so that an ENOENT from an earlier call is not taken for this file's.
    errno = 0;
    const auto now = fingerprint(row.file, with_digest && !row.digest.empty());
    if (!now && errno == ENOENT) return path_of(row.file) + " is gone";
    if (!now) return path_of(row.file) + " cannot be read: " + errno_text();
    // A row without a size skips that check, and an empty sha256 skips the digest's.
    const bool same =
        (!row.size || *row.size == now->size) && (now->sha256.empty() || now->sha256 == row.digest);
    if (same) return "";
    return path_of(row.file) + " is not the file stored (its size or content changed)";
}

}  // namespace mfpbox::sync
