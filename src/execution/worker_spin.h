#pragma once

namespace tarnwick::worker_spin {

// How long a worker that has just ended a request spins for the next one
// before it blocks, in microseconds; 0 spins not at all. Bounded: an idle
// worker blocks after this and makes no system call until woken.
constexpr int kDefaultIdleSpinUsec = 50;

int idle_spin_usec();
// For benchmarks that compare with and without the spin.
void set_idle_spin_usec(int usec);

// The longest a thread waiting for a result (SyncClient) spins before it
// sleeps on a futex, in microseconds: a small request is answered within
// it, and the wake of a sleeping thread costs more than the spin.
constexpr int kDefaultWaitSpinUsec = 1000;
int wait_spin_usec();
void set_wait_spin_usec(int usec);

// How long one wait spins, in nanoseconds, given how long the caller's
// recent calls took (0: none known yet). The spin pays only when the answer
// comes within it: it lasts about as long as the recent calls did, and not at
// all after calls longer than the limit above (their caller would burn a CPU
// for nothing) or while every CPU is busy (it would take the worker's).
long long wait_spin_ns(long long recent_call_ns);
// The recent call time after a call of call_ns: a mean that follows the
// latest calls and forgets one odd call quickly.
long long next_recent_call_ns(long long recent_call_ns, long long call_ns);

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
