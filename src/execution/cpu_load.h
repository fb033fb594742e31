#pragma once

namespace tarnwick::cpu_load {

// Whether every CPU of the machine has a thread to run now, besides the
// caller: a thread that spun would take a CPU from the thread it waits for.
// Read from the kernel's count of runnable threads at most every
// kCheckMsec; false where that count cannot be read.
constexpr int kCheckMsec = 20;
bool busy();

// For benchmarks and tests: the answer busy() gives from now on, whatever
// the machine does (-1: the machine's own again).
void set_busy_for_test(int busy);

}  // namespace tarnwick::cpu_load
