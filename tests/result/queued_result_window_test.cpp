/*
 * These tests pin down how a result window passes messages from worker threads to the thread that
 * owns it. A worker's send puts a message in the window and makes its descriptor readable; the
 * owner polls that descriptor and dispatches, which runs the handler on its own thread and lets
 * the worker go on. Most tests therefore follow one order: start the worker, wait for the message,
 * dispatch, then join. The last two tests drive the same path through a callback object, with a
 * final result that blocks its sender and progress notices that do not.
 */
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tarnwick/result.h"

namespace tarnwick {
namespace {

constexpr int kPatienceMs = 10000;  // bounds a wait that an event ends

// A timeout of 0 only probes the present state. A timeout or a failed poll gives false, and so
// does a wake that reports only an error or hang-up, because POLLIN itself must be set.
bool readable(int fd, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLIN);
}

// Keeps the thread id beside the three arguments, so a test can show where the handler ran as well
// as what it was given.
struct Handled {
    unsigned int message;
    std::uintptr_t wparam;
    std::intptr_t lparam;
    std::thread::id thread;
};

TEST(QueuedResultWindowTest, HandsTheMessageToTheOwningThreadAndBlocksTheWorker) {
    std::vector<Handled> handled;
    QueuedResultWindow window([&](unsigned int m, std::uintptr_t w, std::intptr_t l) {
        handled.push_back({m, w, l, std::this_thread::get_id()});
    });
    EXPECT_EQ(window.owner_thread(), std::this_thread::get_id());
    EXPECT_FALSE(readable(window.fd(), 0));
    EXPECT_FALSE(window.dispatch());

    // Atomic because it is read while the worker still runs. The plain answer and worker_id are
    // read only after join, which orders the worker's writes before those reads.
    std::atomic<bool> returned{false};
    long answer = -1;
    std::thread::id worker_id;
    std::thread worker([&] {
        worker_id = std::this_thread::get_id();
        answer = window.send_message(RESULT_MESSAGE, 4, 0x1234);
        returned = true;
    });
    ASSERT_TRUE(readable(window.fd(), kPatienceMs));
    // Nothing has handled the message, so the worker cannot have returned.
    EXPECT_FALSE(returned);
    EXPECT_TRUE(handled.empty());
    EXPECT_TRUE(readable(window.fd(), 0));  // stays readable until dispatched

    EXPECT_TRUE(window.dispatch());
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(answer, 1);
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].message, RESULT_MESSAGE);
    EXPECT_EQ(handled[0].wparam, 4u);
    EXPECT_EQ(handled[0].lparam, 0x1234);
    EXPECT_EQ(handled[0].thread, std::this_thread::get_id());
    EXPECT_NE(handled[0].thread, worker_id);
    EXPECT_FALSE(readable(window.fd(), 0));
}

TEST(QueuedResultWindowTest, TwoWorkersAreHandledOneAtATime) {
    // fetch_add returns the count before the addition, so anything but 0 means another handler
    // call is still running. The order vector has no lock and relies on that same one-at-a-time
    // handling.
    std::atomic<int> inside{0};
    std::atomic<int> overlap{0};
    std::vector<std::intptr_t> order;
    QueuedResultWindow window([&](unsigned int, std::uintptr_t, std::intptr_t l) {
        if (inside.fetch_add(1) != 0) ++overlap;
        order.push_back(l);
        inside.fetch_sub(1);
    });
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (std::intptr_t id = 1; id <= 2; ++id) {
        workers.emplace_back([&, id] {
            for (int i = 0; i < 50; ++i) {
                // The value carries both sender and position: worker 2's fourth message is 2003,
                // and 2003 / 1000 gives 2 again. This holds while i stays below 1000.
                EXPECT_EQ(window.send_message(RESULT_MESSAGE, 0, id * 1000 + i), 1);
            }
            ++done;
        });
    }
    std::size_t handled = 0;
    // The owner must handle all 100 messages before joining, since each worker blocks in its send
    // until the message is handled; joining first would deadlock.
    while (handled < 100) {
        ASSERT_TRUE(window.wait_and_dispatch(kPatienceMs));
        ++handled;
        handled += window.dispatch_pending();
    }
    for (std::thread& t : workers) t.join();
    EXPECT_EQ(done, 2);
    EXPECT_EQ(overlap, 0);
    ASSERT_EQ(order.size(), 100u);
    // Each worker's messages arrive in the order it sent them.
    for (std::intptr_t id = 1; id <= 2; ++id) {
        // Starts below every sent value, and the strict comparison rejects a repeated message as
        // well as a swapped pair.
        std::intptr_t last = -1;
        for (std::intptr_t l : order) {
            if (l / 1000 != id) continue;
            EXPECT_GT(l, last);
            last = l;
        }
    }
    EXPECT_FALSE(readable(window.fd(), 0));
}

TEST(QueuedResultWindowTest, SendFromTheOwningThreadIsHandledAtOnce) {
    int calls = 0;
    // Declared before it is filled so that the handler can capture it by reference and send
    // through the window it belongs to.
    std::unique_ptr<QueuedResultWindow> window;
    window =
        std::make_unique<QueuedResultWindow>([&](unsigned int, std::uintptr_t w, std::intptr_t) {
            ++calls;
            // A handler that sends again does not deadlock either.
            if (w == 1) window->send_message(RESULT_MESSAGE, 2, 0);
        });
    EXPECT_EQ(window->send_message(RESULT_MESSAGE, 1, 0), 1);
    // The outer send with 1 triggers the inner send with 2, which sends nothing more. No dispatch
    // is called, so both ran inside send_message.
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(readable(window->fd(), 0));
}

TEST(QueuedResultWindowTest, DestroyingTheWindowReleasesAWaitingWorker) {
    int calls = 0;
    auto window = std::make_unique<QueuedResultWindow>(
        [&](unsigned int, std::uintptr_t, std::intptr_t) { ++calls; });
    // The worker uses a plain pointer because reset() below changes the unique_ptr while the
    // worker is still inside its send.
    QueuedResultWindow* target = window.get();
    long answer = -1;
    std::thread worker([&answer, target] { answer = target->send_message(RESULT_MESSAGE, 0, 1); });
    ASSERT_TRUE(readable(window->fd(), kPatienceMs));  // the worker is blocked now
    window.reset();
    worker.join();
    // 0 tells the worker that its message was dropped unhandled; a handled one gives 1.
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(calls, 0);
}

TEST(QueuedResultWindowTest, WaitTimesOutWhenNothingComes) {
    QueuedResultWindow window(nullptr);
    EXPECT_FALSE(window.wait_and_dispatch(0));
    EXPECT_EQ(window.dispatch_pending(), 0u);
}

TEST(QueuedResultWindowTest, AThrowingHandlerStillReleasesTheWorker) {
    QueuedResultWindow window(
        [](unsigned int, std::uintptr_t, std::intptr_t) { throw std::runtime_error("handler"); });
    long answer = -1;
    std::thread worker([&] { answer = window.send_message(RESULT_MESSAGE, 0, 0); });
    ASSERT_TRUE(readable(window.fd(), kPatienceMs));
    // The exception reaches the owner, who called dispatch, while the worker still gets 1 as for a
    // handled message.
    EXPECT_THROW(window.dispatch(), std::runtime_error);
    worker.join();
    EXPECT_EQ(answer, 1);
}

// The window is meant to be driven through Callback from worker threads.
TEST(QueuedResultWindowTest, CallbackDeliversThroughTheWindow) {
    RequestInfo request(SERVICE_ID_USER_GET_LIST, 11, "10.0.0.5");
    int seen_req = 0;
    // Starts at a value other than the expected 4, so a handler that never ran cannot pass the
    // check.
    std::uintptr_t seen_code = 99;
    QueuedResultWindow window([&](unsigned int m, std::uintptr_t w, std::intptr_t l) {
        ASSERT_EQ(m, RESULT_MESSAGE);
        seen_code = w;
        seen_req = reinterpret_cast<ResultInfo*>(l)->get_req_id();
    });
    const Callback callback(&window);
    std::thread worker([&] {
        ResultInfo result(request, RESULT_CODE_SERVER_ERROR);
        callback(result);  // the result lives until the handler has read it
    });
    ASSERT_TRUE(window.wait_and_dispatch(kPatienceMs));
    worker.join();
    EXPECT_EQ(seen_req, 11);
    EXPECT_EQ(seen_code, 4u);
}

// Progress notices do not hold the worker: the window keeps a copy, and a
// newer notice of a request replaces one that was not yet handled, in its
// place. A final result still waits for its handling.
TEST(QueuedResultWindowTest, NoticesAreCopiedAndTheLatestReplacesAnOlderOne) {
    struct Seen {
        int req_id;
        bool progress;
        unsigned int size;
    };
    std::vector<Seen> seen;
    QueuedResultWindow window([&](unsigned int, std::uintptr_t, std::intptr_t l) {
        const auto* result = reinterpret_cast<const ResultInfo*>(l);
        // The cast gives null for a final result, which is how the handler tells the two kinds
        // apart; size is then recorded as 0.
        const auto* notice = dynamic_cast<const ResultInfo_DownloadProgress*>(result);
        seen.push_back(
            {result->get_req_id(), notice != nullptr, notice ? notice->get_progress_size() : 0u});
    });
    const Callback callback(&window);
    RequestInfo first(SERVICE_ID_DOC_DOWNLOAD, 1, "10.0.0.5");
    RequestInfo second(SERVICE_ID_DOC_DOWNLOAD, 2, "10.0.0.5");
    std::atomic<bool> notices_sent{false};
    std::thread worker([&] {
        // Five sends leave three messages: request 1 with size 1, request 2 with size 100, then
        // sizes 2 and 3 overwrite the first entry, and the final result comes last.
        for (unsigned int size = 1; size <= 3; ++size) {
            // Each notice is the worker's own and gone when the call returns.
            ResultInfo_DownloadProgress notice(first, RESULT_CODE_SUCCESS);
            notice.set_progress_size(size);
            callback(notice);
            if (size == 1) {
                ResultInfo_DownloadProgress other(second, RESULT_CODE_SUCCESS);
                other.set_progress_size(100);
                callback(other);
            }
        }
        notices_sent = true;
        ResultInfo final_result(first, RESULT_CODE_SUCCESS);
        callback(final_result);
    });
    // Nothing is dispatched until the final result waits: the notices did
    // not hold the worker.
    while (!notices_sent.load()) std::this_thread::yield();
    std::size_t handled = 0;
    while (handled < 3) {
        ASSERT_TRUE(window.wait_and_dispatch(kPatienceMs));
        ++handled;
    }
    worker.join();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].progress);
    EXPECT_EQ(seen[0].req_id, 1);
    EXPECT_EQ(seen[0].size, 3u);  // the latest figures, in the first notice's place
    EXPECT_TRUE(seen[1].progress);
    EXPECT_EQ(seen[1].req_id, 2);
    EXPECT_FALSE(seen[2].progress);
    EXPECT_EQ(seen[2].req_id, 1);
    EXPECT_FALSE(readable(window.fd(), 0));
}

}  // namespace
}  // namespace tarnwick
