#include "tarnwick/request.h"

namespace tarnwick {

RequestID::RequestID(int start) : last_(start) {}

int RequestID::get_id() {
    LockGuard guard(lock_);
    // Unsigned arithmetic: passing 2147483647 wraps instead of overflowing.
    int next = static_cast<int>(static_cast<unsigned int>(last_) + 1u);
    if (next <= 0) {
        next = 1;
    }
    last_ = next;
    return next;
}

}  // namespace tarnwick
