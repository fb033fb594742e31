#include "platform/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tarnwick {
namespace {

using WaitResult = Event::WaitResult;

const char* name(WaitResult r) {
    switch (r) {
        case WaitResult::FIRST:
            return "FIRST";
        case WaitResult::SECOND:
            return "SECOND";
        case WaitResult::TIMEOUT:
            return "TIMEOUT";
    }
    return "?";
}

TEST(Event, SignalIsConsumedByOneWait) {
    Event e;
    EXPECT_FALSE(e.wait(0));
    e.set();
    e.set();  // two signals before a wait count as one
    EXPECT_TRUE(e.wait(0));
    EXPECT_FALSE(e.wait(0));
    e.set();
    e.reset();
    EXPECT_FALSE(e.wait(0));
    EXPECT_FALSE(e.wait(10));  // times out
}

TEST(Event, WaitFirstOfTwo) {
    const struct {
        bool first_set;
        bool second_set;
        WaitResult expected;
        WaitResult next;  // what a second wait then reports
    } cases[] = {
        {true, false, WaitResult::FIRST, WaitResult::TIMEOUT},
        {false, true, WaitResult::SECOND, WaitResult::TIMEOUT},
        {true, true, WaitResult::FIRST, WaitResult::SECOND},  // first wins, second stays set
        {false, false, WaitResult::TIMEOUT, WaitResult::TIMEOUT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "first " << c.first_set << " second " << c.second_set);
        Event first, second;
        if (c.first_set) first.set();
        if (c.second_set) second.set();
        EXPECT_STREQ(name(Event::wait_first(first, second, 10)), name(c.expected));
        EXPECT_STREQ(name(Event::wait_first(first, second, 10)), name(c.next));
    }
}

TEST(Event, WaitFirstWakesOnALaterSignal) {
    Event stop, work;
    std::thread signaller([&] { work.set(); });
    EXPECT_STREQ(name(Event::wait_first(stop, work)), "SECOND");
    signaller.join();
    std::thread stopper([&] { stop.set(); });
    EXPECT_STREQ(name(Event::wait_first(stop, work)), "FIRST");
    stopper.join();
}

// Two threads block on one event. Each signal must release exactly one of
// them: after the first release the event is unsignalled again, and after the
// second both have run and the event is still unsignalled, so neither signal
// released two waiters.
TEST(Event, OneSignalReleasesOneOfTwoWaiters) {
    Event event, woke;
    std::atomic<int> released{0};
    auto waiter = [&] {
        ASSERT_TRUE(event.wait());
        released.fetch_add(1);
        woke.set();
    };
    std::thread a(waiter), b(waiter);

    event.set();
    ASSERT_TRUE(woke.wait());
    EXPECT_EQ(released.load(), 1);
    EXPECT_FALSE(event.wait(0)) << "the signal was left for a second waiter";

    event.set();
    ASSERT_TRUE(woke.wait());
    a.join();
    b.join();
    EXPECT_EQ(released.load(), 2);
    EXPECT_FALSE(event.wait(0)) << "one signal released both waiters";
}

}  // namespace
}  // namespace tarnwick
