#pragma once

// Keeps the device's state directory up to date: saves it after every request
// that changed users, boxes or documents. Saves are serialised, and each one
// writes the state as it is when it runs, so the last write holds every change.
// The directory is held (DirectoryLock) for the keeper's lifetime.

#include <memory>
#include <string>

#include "directory_lock.h"

#include "mfpemu/device.h"
#include "mfpemu/mutex.h"
#include "mfpemu/request_record.h"

namespace mfpemu {

class StateKeeper {
  public:
    // Empty: no state directory; nothing is ever saved. Else the directory is
    // made when missing and locked: throws StateFileError (CannotWrite) when
    // it cannot be, or another emulator holds it.
    explicit StateKeeper(std::string directory)
        : directory_(std::move(directory)),
          lock_(directory_.empty() ? nullptr : std::make_unique<DirectoryLock>(directory_)) {}

    bool enabled() const { return !directory_.empty(); }
    const std::string& directory() const { return directory_; }

    // Saves now; throws StateFileError. Does nothing when not enabled.
    void save(Device& device);
    // After a request was handled with HTTP `status`, before its answer goes
    // out (so a client that has the answer knows the change is on disk):
    // saves when it was a method that changes the state and it succeeded. A
    // failed save is reported on stderr; the change stays made in memory.
    void after(const RequestRecord& request, int status, Device& device);

  private:
    const std::string directory_;
    const std::unique_ptr<DirectoryLock> lock_;
    Mutex save_mutex_;  // one save at a time
};

}  // namespace mfpemu
