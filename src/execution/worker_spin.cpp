#include "execution/worker_spin.h"

#include <algorithm>
#include <atomic>

#include "execution/cpu_load.h"

namespace tarnwick::worker_spin {

namespace {
std::atomic<int> spin_usec{kDefaultIdleSpinUsec};
std::atomic<int> wait_usec{kDefaultWaitSpinUsec};
std::atomic<long> spins{0};
std::atomic<long> found{0};
std::atomic<long long> spent_ns{0};
}  // namespace

void record(bool found_work, long long nanoseconds) {
    spins.fetch_add(1, std::memory_order_relaxed);
    if (found_work) found.fetch_add(1, std::memory_order_relaxed);
    spent_ns.fetch_add(nanoseconds, std::memory_order_relaxed);
}

Stats stats() { return Stats{spins.load(), found.load(), spent_ns.load()}; }

void reset_stats() {
    spins = 0;
    found = 0;
    spent_ns = 0;
}

int idle_spin_usec() { return spin_usec.load(std::memory_order_relaxed); }

void set_idle_spin_usec(int usec) {
    spin_usec.store(usec < 0 ? 0 : usec, std::memory_order_relaxed);
}

int wait_spin_usec() { return wait_usec.load(std::memory_order_relaxed); }

long long wait_spin_ns(long long recent_call_ns) {
    const long long limit = static_cast<long long>(wait_spin_usec()) * 1000;
    if (limit <= 0 || cpu_load::busy()) return 0;
    if (recent_call_ns <= 0) return limit;
    if (recent_call_ns > limit) return 0;
    // Half again as long: calls of one size still vary.
    return std::min(limit, recent_call_ns + recent_call_ns / 2);
}

long long next_recent_call_ns(long long recent_call_ns, long long call_ns) {
    if (recent_call_ns <= 0) return call_ns;
    return recent_call_ns + (call_ns - recent_call_ns) / 4;
}

void set_wait_spin_usec(int usec) {
    wait_usec.store(usec < 0 ? 0 : usec, std::memory_order_relaxed);
}

}  // namespace tarnwick::worker_spin
