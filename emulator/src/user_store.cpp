/*
 * Keeps the users in a vector and checks a login by scanning for one record where both texts match
 * exactly.
 */
#include "user_store.h"

#include <utility>

namespace mfpemu {

void UserStore::add(User user) { users_.push_back(std::move(user)); }

bool UserStore::authenticate(const std::string& login_name, const std::string& password) const {
    for (const User& u : users_) {
        if (u.login_name == login_name && u.password == password) return true;
    }
    return false;
}

}  // namespace mfpemu
