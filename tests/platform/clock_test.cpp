/*
 * Holds the clock helpers against the C library's time calls, the kernel's thread id and a real
 * sleep instead of fixed values. The tests share no state and can run in any order.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <thread>

namespace tarnwick {
namespace {

TEST(Clock, LocalTimeMatchesTheSystemClock) {
    const std::time_t before = std::time(nullptr);
    const LocalTime now = local_time_now();
    const std::time_t after = std::time(nullptr);
    std::tm expected{};
    localtime_r(&before, &expected);
    if (before == after) {  // the second did not turn over in between
        EXPECT_EQ(now.year, expected.tm_year + 1900);
        EXPECT_EQ(now.month, expected.tm_mon + 1);
        EXPECT_EQ(now.day, expected.tm_mday);
        EXPECT_EQ(now.hour, expected.tm_hour);
        EXPECT_EQ(now.minute, expected.tm_min);
        EXPECT_EQ(now.second, expected.tm_sec);
    }
    // This range does not depend on the second turning over, so it is checked outside the
    // condition.
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LE(now.millisecond, 999);
}

TEST(Clock, TickCountAdvancesAcrossASleep) {
    const auto start = tick_count_ms();
    sleep_ms(20);
    // A lower bound alone, because a busy machine may sleep well beyond 20 ms.
    EXPECT_GE(tick_count_ms() - start, 20u);
}

TEST(Clock, ThreadIdIsTheKernelsAndDiffersPerThread) {
    const int main_id = current_thread_id();
    EXPECT_EQ(main_id, static_cast<int>(gettid()));
    int other_id = 0, other_kernel_id = 0;
    std::thread t([&] {
        other_id = current_thread_id();
        other_kernel_id = static_cast<int>(gettid());
    });
    // After the join both ids can be read without a race.
    t.join();
    EXPECT_EQ(other_id, other_kernel_id);
    EXPECT_NE(other_id, main_id);
}

}  // namespace
}  // namespace tarnwick
