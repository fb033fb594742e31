#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/mutex.h"
#include "platform/thread_annotations.h"
#include "tarnwick/request.h"

namespace tarnwick {

class ResultInfo;

// The threads of one client that wait for a request's final result (see
// SyncClient) and the workers that hand results to them. A waited request's
// results go to its waiter instead of the client's callback: the final ones
// (the last of a thumbnail request) are returned by the wait, the others
// (download progress, earlier thumbnails) are passed to the waiter's
// progress handler on the waiting thread.
//
// The waiter spins briefly and then sleeps on a futex; the worker wakes it
// with a futex call only when it sleeps. Every hand-over happens under one
// lock, which the waiter also takes to leave, so that a waiter never goes
// while a worker still touches its word (the futex wake itself comes after
// the lock and touches no memory).
class ResultWaiters {
  public:
    // How a wait ended.
    enum class End { NONE, ENDED, CANCELLED, STOPPED };

    // One wait, on the waiting thread's stack; registered from enter() to
    // leave().
    class Wait {
      public:
        Wait() = default;
        Wait(const Wait&) = delete;
        Wait& operator=(const Wait&) = delete;

      private:
        friend class ResultWaiters;
        std::atomic<std::uint32_t> events_{0};  // bumped on every hand-over; the futex word
        std::atomic<bool> sleeping_{false};
        std::uint64_t ticket_ = 0;
    };

    // What a waiter takes in one look: the results handed over since its last
    // look and how the request ended so far.
    struct Taken {
        std::vector<std::unique_ptr<ResultInfo>> notices;  // oldest first
        std::unique_ptr<ResultInfo> final_result;          // set once the wait ended
        End end = End::NONE;
        int req_id = 0;
        SERVICE_ID service = static_cast<SERVICE_ID>(0);
    };

    ResultWaiters() = default;
    ~ResultWaiters();
    ResultWaiters(const ResultWaiters&) = delete;
    ResultWaiters& operator=(const ResultWaiters&) = delete;

    // --- the waiting thread
    // Registers the wait for the next request this thread queues on the
    // client (bind_pending).
    void enter(Wait& wait) EXCLUDES(mutex_);
    // Takes what was handed over, and returns true when the wait ended
    // (taken.final_result then holds the result, if any).
    bool take(Wait& wait, Taken& taken) EXCLUDES(mutex_);
    // Waits for the next hand-over: spins up to spin_ns, then sleeps until
    // the deadline (steady-clock nanoseconds, negative: none), in slices of
    // at most 200 ms; false when the deadline passed first, true after a
    // hand-over or a slice.
    bool wait_for_event(Wait& wait, std::uint32_t seen, long long spin_ns,
                        long long deadline_ns) const;
    std::uint32_t events(const Wait& wait) const {
        return wait.events_.load(std::memory_order_acquire);
    }
    // Unregisters the wait. A request left before its end keeps its results
    // from the callback: they are dropped until it ends.
    void leave(Wait& wait) EXCLUDES(mutex_);

    // --- the request frame, on the thread that queues the request
    // Binds this thread's entered wait, if any, to the request, before the
    // request is queued.
    void bind_pending(const RequestInfo& request) EXCLUDES(mutex_);

    // --- cancel_request and stop_service
    // Ends the wait for req_id with End::CANCELLED; false when none waits.
    bool cancel(int req_id) EXCLUDES(mutex_);
    // Ends every wait whose request has not ended with End::STOPPED.
    void stop_all() EXCLUDES(mutex_);

    // --- the worker
    // Whether results of req_id go to a waiter (or nowhere: its waiter
    // left); one atomic load while nobody waits.
    bool wants(int req_id) const EXCLUDES(mutex_);
    // Hands a result over; false when req_id is not waited for (the result
    // is then the caller's again, in `result`).
    bool hand_over(std::unique_ptr<ResultInfo>& result) EXCLUDES(mutex_);
    // The request's procedure returned: its wait ends with End::ENDED.
    void ended(int req_id) EXCLUDES(mutex_);

  private:
    struct Entry {
        Wait* wait;
        std::uint64_t ticket;
        int req_id;  // 0 until bound
        SERVICE_ID service;
        std::vector<std::unique_ptr<ResultInfo>> notices;
        std::unique_ptr<ResultInfo> final_result;
        End end;
    };
    Entry* find(int req_id) REQUIRES(mutex_);
    Entry* find(const Wait& wait) REQUIRES(mutex_);
    // Bumps the wait's word; its address when the waiter sleeps, for wake()
    // once the lock is let go.
    static const std::atomic<std::uint32_t>* notify(Wait& wait);
    static void wake(const std::atomic<std::uint32_t>* word);
    void update_interest() REQUIRES(mutex_);

    mutable Mutex mutex_;
    std::vector<Entry> entries_ GUARDED_BY(mutex_);
    // Requests whose waiter left before they ended, newest last (bounded).
    std::vector<int> left_ GUARDED_BY(mutex_);
    std::uint64_t next_ticket_ GUARDED_BY(mutex_) = 1;
    std::atomic<bool> any_{false};  // entries_ or left_ not empty
};

}  // namespace tarnwick
