#include "serve/box_passwords.h"

namespace mfpbox::serve {

void BoxPasswords::set(const BoxAddress& box, const std::string& password) {
    Lock lock(mutex_);
    passwords_[box.text()] = password;
}

tarnwick::BoxHandle BoxPasswords::handle(const BoxAddress& box) const {
    Lock lock(mutex_);
    const auto it = passwords_.find(box.text());
    return box.handle(it != passwords_.end() ? it->second : fallback_);
}

}  // namespace mfpbox::serve
