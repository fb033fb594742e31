/*
 * Counts down allocations on the calling thread and makes one of them return null, so that a sweep
 * can rerun the same work with a later allocation failing each time, until a run ends without
 * reaching its failure. pugixml's hooks and replaced_allocation share the countdown, which is
 * thread-local: arm and disarm on the thread that does the work.
 */
#include "alloc_failure/failing_allocator.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <pugixml.hpp>

namespace tarnwick::testing {

namespace {

thread_local long countdown = 0;  // 0: not armed
thread_local bool failed = false;

bool should_fail() {
    if (countdown == 0) return false;
    // Armed with 3, the counter goes 2, 1, 0 and the third call fails. At 0 it is disarmed, so
    // allocations made while handling the failure succeed.
    if (--countdown > 0) return false;
    failed = true;
    return true;
}

void* allocate(std::size_t size) noexcept {
    if (should_fail()) return nullptr;
    // malloc(0) may return null, which would look like a failure.
    return std::malloc(size ? size : 1);
}

void* pugi_allocate(std::size_t size) { return allocate(size); }
void pugi_deallocate(void* p) { std::free(p); }

// Before anything parses: pugixml's allocations count too.
const bool pugi_hooked = [] {
    pugi::set_memory_management_functions(&pugi_allocate, &pugi_deallocate);
    return true;
}();

}  // namespace

void* replaced_allocation(std::size_t size) noexcept { return allocate(size); }

void arm_allocation_failure(long n) {
    failed = false;
    countdown = n;
}

bool disarm_allocation_failure() {
    countdown = 0;
    return failed;
}

long sweep_allocation_failures(const std::function<void()>& run, std::string& problem, long limit) {
    (void)pugi_hooked;
    for (long n = 1; n <= limit; ++n) {
        bool escaped = false;
        arm_allocation_failure(n);
        try {
            run();
        } catch (const std::bad_alloc&) {
            escaped = true;
        } catch (const std::exception& e) {
            // Disarm first: building the message allocates.
            disarm_allocation_failure();
            problem = "allocation " + std::to_string(n) + ": unexpected exception: " + e.what();
            return -1;
        }
        const bool hit = disarm_allocation_failure();
        if (escaped && !hit) {
            problem = "allocation " + std::to_string(n) + ": std::bad_alloc without a failure";
            return -1;
        }
        if (!hit) return n - 1;  // ran whole: every earlier allocation was tried
    }
    problem = "more than " + std::to_string(limit) + " allocations";
    return -1;
}

}  // namespace tarnwick::testing

#include "support/replaced_operator_new.h"
