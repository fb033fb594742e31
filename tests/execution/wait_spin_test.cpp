#include <gtest/gtest.h>

#include "execution/cpu_load.h"
#include "execution/worker_spin.h"

namespace tarnwick::testing {
namespace {

// The machine's load as the case says, then its own again.
struct ForcedLoad {
    explicit ForcedLoad(bool busy) { cpu_load::set_busy_for_test(busy ? 1 : 0); }
    ~ForcedLoad() { cpu_load::set_busy_for_test(-1); }
};

struct SpinLimit {
    explicit SpinLimit(int usec) { worker_spin::set_wait_spin_usec(usec); }
    ~SpinLimit() { worker_spin::set_wait_spin_usec(worker_spin::kDefaultWaitSpinUsec); }
};

TEST(WaitSpin, SpinsAboutAsLongAsTheRecentCallsTookAndNeverOnABusyMachine) {
    constexpr long long kUs = 1000;
    const struct {
        const char* name;
        bool busy;
        int limit_usec;
        long long recent_ns;
        long long spin_ns;
    } cases[] = {
        {"nothing known yet: up to the limit", false, 1000, 0, 1000 * kUs},
        {"small calls: half again their time", false, 1000, 40 * kUs, 60 * kUs},
        {"calls near the limit: the limit", false, 1000, 900 * kUs, 1000 * kUs},
        {"calls past the limit: none", false, 1000, 1001 * kUs, 0},
        {"a busy machine: none", true, 1000, 40 * kUs, 0},
        {"a busy machine, nothing known: none", true, 1000, 0, 0},
        {"the spin switched off", false, 0, 40 * kUs, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ForcedLoad load(c.busy);
        SpinLimit limit(c.limit_usec);
        EXPECT_EQ(worker_spin::wait_spin_ns(c.recent_ns), c.spin_ns);
    }
}

TEST(WaitSpin, TheRecentCallTimeFollowsTheCallsAndForgetsAnOddOne) {
    constexpr long long kUs = 1000;
    long long recent = worker_spin::next_recent_call_ns(0, 50 * kUs);
    EXPECT_EQ(recent, 50 * kUs);  // the first call is all there is
    recent = worker_spin::next_recent_call_ns(recent, 5000 * kUs);
    EXPECT_GT(recent, 1000 * kUs);  // a long call stops the spin at once ...
    for (int i = 0; i < 12; ++i) recent = worker_spin::next_recent_call_ns(recent, 50 * kUs);
    EXPECT_LT(recent, 100 * kUs);  // ... and small ones bring it back
    EXPECT_GE(recent, 50 * kUs);
}

}  // namespace
}  // namespace tarnwick::testing
