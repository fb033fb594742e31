#pragma once

// The device's users, boxes and documents (with all their attributes and the
// polling box) kept in a directory, so that they survive a restart: one JSON
// file, DIRECTORY/state.json, replaced as a whole on every save. Settings,
// download jobs and thumbnail styles are not part of it.

#include <stdexcept>
#include <string>

#include "mfpemu/device.h"

namespace mfpemu {

// A state file that cannot be read, is damaged or does not fit, or a state
// that cannot be written. what() is one line that names the file.
class StateFileError : public std::runtime_error {
  public:
    enum class Cause {
        Damaged,      // the file cannot be read or its content does not fit
        CannotWrite,  // the directory or the file cannot be made, written or locked
    };
    explicit StateFileError(const std::string& what, Cause cause = Cause::Damaged)
        : std::runtime_error(what), cause_(cause) {}
    Cause cause() const { return cause_; }

  private:
    Cause cause_;
};

// DIRECTORY + "/state.json".
std::string state_file_path(const std::string& directory);

// Adds the users, boxes and documents of the directory's state file to the
// device (meant for a device that has none) and sets its polling box. False,
// and nothing changed, when there is no state file; throws StateFileError
// when it cannot be read or is damaged (the device may then hold part of it).
bool load_state(Device& device, const std::string& directory);

// Writes the device's users, boxes and documents to the directory (created
// when missing, mode 0700): into a new file beside the old one, flushed to
// disk, then renamed over it, so that a crash at any point leaves the earlier
// state or the new one, whole. The file is readable by its owner only (it
// holds passwords). Throws StateFileError when it cannot.
void save_state(Device& device, const std::string& directory);

}  // namespace mfpemu
