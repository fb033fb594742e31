/*
 * Checks a queue that owns heap-allocated requests and hands them out in push order. Requests
 * enter through push(), may be marked by cancel(), and leave either by pop(), which passes
 * ownership to the caller, or by deletion inside the queue. A request type that writes its number
 * to a vector when it dies makes both exits visible. Later tests follow the event that tells a
 * worker to pop, first in one thread, then with three workers and a stop event.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "request/log_lines.h"
#include "support/log_capture.h"
#include "tarnwick/request.h"

namespace tarnwick {
namespace {

using testing::LogCapture;

// A request that records its destruction.
class Tracked : public RequestInfo {
  public:
    Tracked(int id, std::vector<int>& destroyed)
        : RequestInfo(SERVICE_ID_USER_GET_LIST, id, "10.0.0.5"), destroyed_(destroyed) {}
    ~Tracked() override { destroyed_.push_back(get_req_id()); }

  private:
    std::vector<int>& destroyed_;
};

struct QueueFixture : ::testing::Test {
    std::vector<int> destroyed;
    // Declared after destroyed, so it is destructed first: requests still waiting are deleted by
    // the queue and write their numbers while the vector is still alive.
    RequestQueue queue;

    void push(std::initializer_list<int> ids) {
        for (int id : ids) queue.push(new Tracked(id, destroyed));
    }
    // Pops once; returns the number, 0 for null, and destroys the request.
    int pop() {
        // The caller owns what pop() returns, and the number is read before r goes out of scope
        // and deletes the request. Ids in these tests start at 1, which leaves 0 free to mean
        // null.
        std::unique_ptr<RequestInfo> r(queue.pop());
        return r ? r->get_req_id() : 0;
    }
};

TEST_F(QueueFixture, FirstInFirstOut) {
    EXPECT_FALSE(queue.has_request());
    push({1, 2, 3});
    EXPECT_TRUE(queue.has_request());
    EXPECT_EQ(pop(), 1);
    EXPECT_EQ(pop(), 2);
    EXPECT_EQ(pop(), 3);
    EXPECT_EQ(pop(), 0);
    EXPECT_FALSE(queue.has_request());
    queue.push(nullptr);
    EXPECT_FALSE(queue.has_request());
}

TEST_F(QueueFixture, CancelledRequestsAreDroppedByPop) {
    const struct {
        std::vector<int> cancel;
        std::vector<int> popped;  // 0 marks a null pop
        std::vector<int> destroyed_unperformed;
    } cases[] = {
        {{2}, {1, 3, 0}, {2}},
        {{1, 2, 3}, {0}, {1, 2, 3}},
        {{1, 3}, {2, 0}, {1, 3}},
        {{}, {1, 2, 3, 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.cancel));
        destroyed.clear();
        push({1, 2, 3});
        for (int id : c.cancel) EXPECT_TRUE(queue.cancel(id));
        std::vector<int> popped;
        std::vector<int> destroyed_by_queue;
        for (std::size_t i = 0; i < c.popped.size(); ++i) {
            RequestInfo* r = queue.pop();
            // Between pop() and delete r, destroyed holds just the ids the queue deleted itself.
            // With {1, 3} cancelled, the first pop deletes 1 and returns 2, the second deletes 3
            // and returns null, so this collects {1, 3}.
            destroyed_by_queue.insert(destroyed_by_queue.end(), destroyed.begin(), destroyed.end());
            destroyed.clear();
            popped.push_back(r ? r->get_req_id() : 0);
            delete r;
            // Forget the deletion made by the test itself, or the next turn would count it as the
            // queue's.
            destroyed.clear();
        }
        EXPECT_EQ(popped, c.popped);
        EXPECT_EQ(destroyed_by_queue, c.destroyed_unperformed);
        EXPECT_FALSE(queue.has_request());
    }
}

TEST_F(QueueFixture, OnlyCancelledLeftStillCounts) {
    push({5});
    queue.cancel(5);
    // cancel() marks a request and leaves it in place until pop() drops it, so a true
    // has_request() can still be followed by a null pop.
    EXPECT_TRUE(queue.has_request());
    EXPECT_EQ(queue.pop(), nullptr);
    EXPECT_EQ(destroyed, std::vector<int>{5});
    EXPECT_FALSE(queue.has_request());
}

TEST_F(QueueFixture, CancelLogsAndMatchesWaitingRequestsOnly) {
    LogCapture log;
    push({1, 2});
    EXPECT_TRUE(queue.cancel(2));
    EXPECT_TRUE(queue.cancel(2));  // already marked: matches again
    EXPECT_EQ(pop(), 1);
    EXPECT_FALSE(queue.cancel(1));  // already popped
    EXPECT_FALSE(queue.cancel(99));
    EXPECT_EQ(leveled(log), (std::vector<std::string>{
                                "INFO |RequestQueue::cancel(id[2])",
                                "INFO |RequestInfo::set_cancel(true)",
                                "INFO |RequestQueue::cancel() - OK",
                                "INFO |RequestQueue::cancel(id[2])",
                                "INFO |RequestInfo::set_cancel(true)",
                                "INFO |RequestQueue::cancel() - OK",
                                "INFO |RequestQueue::cancel(id[1])",
                                "INFO |RequestQueue::cancel() - NG",
                                "INFO |RequestQueue::cancel(id[99])",
                                "INFO |RequestQueue::cancel() - NG",
                            }));
}

// A successful wait resets the event, so pop() has to signal it again while requests remain. The
// cancelled 2 still counts after the first pop; the second pop drops it and returns 3, leaving
// nothing to signal.
TEST_F(QueueFixture, EventStaysSignalledWhileRequestsRemain) {
    Event& event = queue.get_queue_event();
    EXPECT_FALSE(event.wait(0));
    push({1, 2, 3});
    queue.cancel(2);
    // What a worker sees: one wait per pop.
    EXPECT_TRUE(event.wait(0));
    EXPECT_EQ(pop(), 1);
    EXPECT_TRUE(event.wait(0));  // re-signalled: 2 and 3 remain
    EXPECT_EQ(pop(), 3);
    EXPECT_FALSE(event.wait(0));  // nothing left, nothing signalled
    EXPECT_EQ(pop(), 0);
    EXPECT_FALSE(event.wait(0));
}

TEST(RequestQueue, DestructionDestroysWaitingRequests) {
    std::vector<int> destroyed;
    {
        RequestQueue queue;
        queue.push(new Tracked(1, destroyed));
        queue.push(new Tracked(2, destroyed));
        queue.push(new Tracked(3, destroyed));
        queue.cancel(3);
        delete queue.pop();
        EXPECT_EQ(destroyed, std::vector<int>{1});
    }
    // Request 1 died by the caller's delete; 2 and the cancelled 3 were deleted by the queue's
    // destructor, in queue order.
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 3}));
}

// Workers wait on (stop, queue event) as the service does; every request is
// handed to exactly one of them, in order, and stop ends them.
TEST(RequestQueue, WorkersShareTheQueue) {
    constexpr int REQUESTS = 2000;
    constexpr int WORKERS = 3;
    RequestQueue queue;
    Event stop, all_taken;
    std::mutex mutex;
    std::vector<int> taken;
    std::vector<std::thread> workers;
    for (int w = 0; w < WORKERS; ++w) {
        workers.emplace_back([&] {
            while (Event::wait_first(stop, queue.get_queue_event()) == Event::WaitResult::SECOND) {
                std::unique_ptr<RequestInfo> r(queue.pop());
                if (!r) continue;
                // Locked after the pop, so two workers can append in a different order than they
                // popped. The checks below therefore look for duplicates and not for order.
                std::lock_guard<std::mutex> guard(mutex);
                taken.push_back(r->get_req_id());
                if (taken.size() == static_cast<std::size_t>(REQUESTS)) all_taken.set();
            }
            stop.set();  // the signal is consumed: pass it on to the next worker
        });
    }
    for (int id = 1; id <= REQUESTS; ++id) {
        queue.push(new RequestInfo(SERVICE_ID_USER_GET_LIST, id, "10.0.0.5"));
    }
    ASSERT_TRUE(all_taken.wait());
    stop.set();
    for (auto& worker : workers) worker.join();
    // Ids run from 1 to 2000, so slot 0 stays unused. No repeated id together with a size of 2000
    // means each request was taken exactly once.
    std::vector<bool> seen(REQUESTS + 1, false);
    for (int id : taken) {
        EXPECT_FALSE(seen[id]) << id;
        seen[id] = true;
    }
    EXPECT_EQ(taken.size(), static_cast<std::size_t>(REQUESTS));
    EXPECT_FALSE(queue.has_request());
}

}  // namespace
}  // namespace tarnwick
