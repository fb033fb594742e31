#pragma once

#include <functional>
#include <string>

// An allocator that fails the Nth allocation made on the thread that armed
// it, with std::bad_alloc (operator new) or a null pointer (pugixml's own
// allocations). Other threads (the emulator's, libcurl's) are never failed.
// failing_allocator.cpp replaces the global allocation functions.

namespace tarnwick::testing {

// From now on, on this thread, allocation number n (1-based) fails.
void arm_allocation_failure(long n);
// Stops failing; true when the armed allocation was reached and failed.
bool disarm_allocation_failure();

// The outcome of one run under the allocator.
enum class RunEnd { COMPLETED, CLEAN_ERROR };

// Runs `run` with allocation 1, 2, 3, ... failing, until a run makes fewer
// allocations than the one armed (it then ran undisturbed). `run` returns
// normally when the work ended in a result of its own (failed or not);
// std::bad_alloc escaping from it counts as a clean error. Any other
// exception fails the sweep. Returns the number of failure points covered
// (allocations that were made to fail), or -1 with `problem` set.
long sweep_allocation_failures(const std::function<void()>& run, std::string& problem,
                               long limit = 100000);

}  // namespace tarnwick::testing
