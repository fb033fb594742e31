#pragma once

namespace tarnwick::worker_spin {

// How long a worker that has just ended a request spins for the next one
// before it blocks, in microseconds; 0 spins not at all. Bounded: an idle
// worker blocks after this and makes no system call until woken.
constexpr int kDefaultIdleSpinUsec = 50;

int idle_spin_usec();
// For benchmarks that compare with and without the spin.
void set_idle_spin_usec(int usec);

// How long a thread waiting for a result (SyncClient) spins before it sleeps
// on a futex, in microseconds: a small request is answered within it, and
// the wake of a sleeping thread costs more than the spin (on a loaded
// machine as much as the whole request). After a request that outlasted it,
// the next wait spins only kLongCallSpinUsec: a long answer would burn the
// caller's CPU for nothing.
constexpr int kDefaultWaitSpinUsec = 1000;
constexpr int kLongCallSpinUsec = 100;
int wait_spin_usec();
void set_wait_spin_usec(int usec);

// What the spins cost and gained, for benchmarks: how many there were, how
// many found work before the limit, and their total time.
struct Stats {
    long spins = 0;
    long found_work = 0;
    long long nanoseconds = 0;
};
void record(bool found_work, long long nanoseconds);
Stats stats();
void reset_stats();

}  // namespace tarnwick::worker_spin
