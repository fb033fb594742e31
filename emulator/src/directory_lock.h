#pragma once

// An exclusive hold on the state directory for as long as an emulator uses
// it (flock on the directory itself), so that two emulators never write one
// state over each other's changes.

#include <string>

namespace mfpemu {

class DirectoryLock {
  public:
    // Creates the directory when missing (mode 0700) and locks it. Throws
    // StateFileError (CannotWrite) when it cannot be made or opened, or when
    // another holder has it.
    explicit DirectoryLock(const std::string& directory);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace mfpemu
