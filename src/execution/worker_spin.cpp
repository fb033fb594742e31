#include "execution/worker_spin.h"

#include <atomic>

namespace tarnwick::worker_spin {

namespace {
std::atomic<int> spin_usec{kDefaultIdleSpinUsec};
}

int idle_spin_usec() { return spin_usec.load(std::memory_order_relaxed); }

void set_idle_spin_usec(int usec) {
    spin_usec.store(usec < 0 ? 0 : usec, std::memory_order_relaxed);
}

}  // namespace tarnwick::worker_spin
