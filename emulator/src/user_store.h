#pragma once

// The device's users, in the order they were added. Not locked: the device
// lock guards it.

#include <optional>
#include <string>
#include <vector>

#include "mfpemu/model.h"

namespace mfpemu {

class UserStore {
  public:
    void add(User user);
    const std::vector<User>& all() const { return users_; }
    // True when a user has that login name and password.
    bool authenticate(const std::string& login_name, const std::string& password) const;
    void clear() { users_.clear(); }

    // The UserCount to report instead of the real number, if any.
    std::optional<std::uint32_t> reported_count;

  private:
    std::vector<User> users_;
};

}  // namespace mfpemu
