/*
 * Makes the directory, opens it and takes an exclusive flock on the descriptor, which the object
 * keeps open until destruction; a failed step throws StateFileError.
 */
#include "directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mfpemu/state_file.h"

namespace mfpemu {

namespace {

[[noreturn]] void cannot(const std::string& what) {
    throw StateFileError(what, StateFileError::Cause::CannotWrite);
}

}  // namespace

DirectoryLock::DirectoryLock(const std::string& directory) {
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        cannot("cannot create the state directory " + directory + ": " + std::strerror(errno));
    }
    // O_DIRECTORY refuses a plain file of that name, which EEXIST above lets through. O_CLOEXEC
    // keeps the lock from living on in an exec'd program.
    fd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        cannot("cannot open the state directory " + directory + ": " + std::strerror(errno));
    }
    int locked;
    do {
        locked = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // errno is saved before close can change it; the close is needed here because a throwing
        // constructor runs no destructor.
        const int error = errno;
        ::close(fd_);
        if (error == EWOULDBLOCK) {
            cannot("the state directory " + directory +
                   " is in use by another emulator; stop that one or choose another directory");
        }
        cannot("cannot lock the state directory " + directory + ": " + std::strerror(error));
    }
}

DirectoryLock::~DirectoryLock() { ::close(fd_); }

}  // namespace mfpemu
