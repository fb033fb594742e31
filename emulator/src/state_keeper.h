#pragma once

// Keeps the device's state directory up to date: saves it after every request
// that changed users, boxes or documents. Saves are serialised, and each one
// writes the state as it is when it runs, so the last write holds every change.

#include <string>

#include "mfpemu/device.h"
#include "mfpemu/mutex.h"
#include "mfpemu/request_record.h"

namespace mfpemu {

class StateKeeper {
  public:
    // Empty: no state directory; nothing is ever saved.
    explicit StateKeeper(std::string directory) : directory_(std::move(directory)) {}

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
    Mutex save_mutex_;  // one save at a time
};

}  // namespace mfpemu
