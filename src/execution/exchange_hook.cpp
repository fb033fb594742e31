/*
 * Holds two process-wide function pointers in atomics, so one thread may set a hook while another
 * runs it.
 */
#include "execution/exchange_hook.h"

#include <atomic>

namespace tarnwick::exchange_hook {

namespace {
std::atomic<Hook> current{nullptr};
std::atomic<Hook> after{nullptr};
}  // namespace

void set(Hook hook) { current.store(hook); }

void run(const RequestInfo& request) {
    // One load serves both the null test and the call.
    if (Hook hook = current.load(std::memory_order_relaxed)) hook(request);
}

void set_after(Hook hook) { after.store(hook); }

void run_after(const RequestInfo& request) {
    if (Hook hook = after.load(std::memory_order_relaxed)) hook(request);
}

}  // namespace tarnwick::exchange_hook
