#pragma once

// The box passwords the page was given, kept in this process's memory only
// (never written, logged or sent back), one per box. Any thread.

#include <map>
#include <string>

#include "base/mutex.h"
#include "device/box_address.h"

namespace mfpbox::serve {

class BoxPasswords {
  public:
    // Passwords for every box from the command line (--box-password-file ...).
    explicit BoxPasswords(std::string fallback = "") : fallback_(std::move(fallback)) {}

    void set(const BoxAddress& box, const std::string& password);
    // The box's handle with the password given for it, else the fallback.
    tarnwick::BoxHandle handle(const BoxAddress& box) const;

  private:
    mutable Mutex mutex_;
    std::map<std::string, std::string> passwords_ TARNWICK_GUARDED_BY(mutex_);  // by box text
    const std::string fallback_;
};

}  // namespace mfpbox::serve
