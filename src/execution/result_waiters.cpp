#include "execution/result_waiters.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "execution/worker_spin.h"
#include "platform/cpu_pause.h"
#include "platform/futex.h"
#include "result/operations.h"
#include "tarnwick/result.h"

namespace tarnwick {

namespace {

// The wait this thread entered and has not bound to a request yet.
struct Pending {
    const ResultWaiters* waiters = nullptr;
    std::uint64_t ticket = 0;
};
thread_local Pending pending;

// Requests whose waiter left early are remembered until they end; a waiter
// leaves early only by a cancel, a stop or its time limit, so few are.
constexpr std::size_t kLeftKept = 64;

// A sleeping waiter looks up this often even when nothing woke it.
constexpr long long kSleepSliceNs = 200 * 1000 * 1000;

long long now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ResultWaiters::~ResultWaiters() = default;

ResultWaiters::Entry* ResultWaiters::find(int req_id) {
    for (Entry& entry : entries_) {
        if (entry.req_id == req_id) return &entry;
    }
    return nullptr;
}

ResultWaiters::Entry* ResultWaiters::find(const Wait& wait) {
    for (Entry& entry : entries_) {
        if (entry.wait == &wait) return &entry;
    }
    return nullptr;
}

void ResultWaiters::update_interest() {
    any_.store(!entries_.empty() || !left_.empty(), std::memory_order_release);
}

const std::atomic<std::uint32_t>* ResultWaiters::notify(Wait& wait) {
    wait.events_.fetch_add(1, std::memory_order_seq_cst);
    // Pairs with the waiter's store of sleeping_ before it looks at the word
    // a last time: one of the two sees the other.
    return wait.sleeping_.load(std::memory_order_seq_cst) ? &wait.events_ : nullptr;
}

void ResultWaiters::wake(const std::atomic<std::uint32_t>* word) {
    // After the lock is let go, so that the woken thread does not find it
    // taken. The word may be gone by then (the waiter saw the event while
    // spinning and left): a futex wake on its address is only a spurious
    // wake-up for whatever sleeps there now, which every futex user allows.
    if (word != nullptr) futex::wake_all(*word);
}

void ResultWaiters::enter(Wait& wait) {
    MutexLock lock(mutex_);
    wait.ticket_ = next_ticket_++;
    entries_.push_back(
        Entry{&wait, wait.ticket_, 0, static_cast<SERVICE_ID>(0), {}, nullptr, End::NONE});
    update_interest();
    pending = Pending{this, wait.ticket_};
}

void ResultWaiters::bind_pending(const RequestInfo& request) {
    if (pending.waiters != this) return;
    const std::uint64_t ticket = pending.ticket;
    pending = Pending{};
    MutexLock lock(mutex_);
    for (Entry& entry : entries_) {
        if (entry.ticket == ticket) {
            entry.req_id = request.get_req_id();
            entry.service = request.get_service_id();
            return;
        }
    }
}

bool ResultWaiters::take(Wait& wait, Taken& taken) {
    MutexLock lock(mutex_);
    Entry* entry = find(wait);
    if (entry == nullptr) return true;
    taken.req_id = entry->req_id;
    taken.service = entry->service;
    for (std::unique_ptr<ResultInfo>& notice : entry->notices) {
        taken.notices.push_back(std::move(notice));
    }
    entry->notices.clear();
    if (entry->end == End::NONE) return false;
    taken.end = entry->end;
    taken.final_result = std::move(entry->final_result);
    return true;
}

bool ResultWaiters::wait_for_event(Wait& wait, std::uint32_t seen, long long spin_ns,
                                   long long deadline_ns) const {
    const long long start = now_ns();
    const long long spin_end = start + spin_ns;
    // The worker is usually awake and near the end: spinning avoids the
    // sleep and wake of a futex round trip, which costs more than the spin.
    for (long long now = start; now < spin_end; now = now_ns()) {
        if (wait.events_.load(std::memory_order_acquire) != seen) return true;
        if (deadline_ns >= 0 && now >= deadline_ns) return false;
        cpu_pause();
    }
    const long long now = now_ns();
    if (wait.events_.load(std::memory_order_acquire) != seen) return true;
    if (deadline_ns >= 0 && now >= deadline_ns) return false;
    wait.sleeping_.store(true, std::memory_order_seq_cst);
    if (wait.events_.load(std::memory_order_seq_cst) == seen) {
        long long slice = kSleepSliceNs;
        if (deadline_ns >= 0) slice = std::min(slice, deadline_ns - now);
        futex::wait(wait.events_, seen, slice);
    }
    wait.sleeping_.store(false, std::memory_order_relaxed);
    // Back to the caller after a slice too, which looks at the service
    // again: a stop that ended before this wait was bound to its request
    // wakes no one.
    return true;
}

void ResultWaiters::leave(Wait& wait) {
    if (pending.waiters == this && pending.ticket == wait.ticket_) pending = Pending{};
    MutexLock lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->wait != &wait) continue;
        if (it->req_id != 0 && it->end != End::ENDED) {
            // Its worker may still deliver: those results go nowhere.
            if (left_.size() >= kLeftKept) left_.erase(left_.begin());
            left_.push_back(it->req_id);
        }
        entries_.erase(it);
        break;
    }
    update_interest();
}

bool ResultWaiters::cancel(int req_id) {
    const std::atomic<std::uint32_t>* sleeper = nullptr;
    {
        MutexLock lock(mutex_);
        Entry* entry = find(req_id);
        if (entry == nullptr || entry->end != End::NONE) return false;
        entry->end = End::CANCELLED;
        sleeper = notify(*entry->wait);
    }
    wake(sleeper);
    return true;
}

void ResultWaiters::stop_all() {
    std::vector<const std::atomic<std::uint32_t>*> sleepers;
    {
        MutexLock lock(mutex_);
        for (Entry& entry : entries_) {
            // A wait not bound yet belongs to an operation still running, which
            // finds the service stopped.
            if (entry.req_id == 0 || entry.end != End::NONE) continue;
            entry.end = End::STOPPED;
            sleepers.push_back(notify(*entry.wait));
        }
    }
    for (const std::atomic<std::uint32_t>* sleeper : sleepers) wake(sleeper);
}

bool ResultWaiters::wants(int req_id) const {
    if (!any_.load(std::memory_order_acquire)) return false;
    MutexLock lock(mutex_);
    for (const Entry& entry : entries_) {
        if (entry.req_id == req_id) return true;
    }
    return std::find(left_.begin(), left_.end(), req_id) != left_.end();
}

bool ResultWaiters::hand_over(std::unique_ptr<ResultInfo>& result) {
    if (!any_.load(std::memory_order_acquire)) return false;
    const int req_id = result->get_req_id();
    std::unique_ptr<ResultInfo> dropped;  // freed after the lock is let go
    const std::atomic<std::uint32_t>* sleeper = nullptr;
    {
        MutexLock lock(mutex_);
        Entry* entry = find(req_id);
        if (entry == nullptr) {
            if (std::find(left_.begin(), left_.end(), req_id) == left_.end()) return false;
            dropped = std::move(result);
            return true;
        }
        const Progress progress = operations::row(result->get_service_id()).progress;
        if (progress == Progress::NOTICE) {
            // A newer notice replaces one the waiter has not taken yet.
            if (!entry->notices.empty() && operations::is_notice(*entry->notices.back())) {
                dropped = std::exchange(entry->notices.back(), std::move(result));
            } else {
                entry->notices.push_back(std::move(result));
            }
        } else {
            // Of several final results (thumbnails) the wait returns the last.
            if (entry->final_result) entry->notices.push_back(std::move(entry->final_result));
            entry->final_result = std::move(result);
            // Every other request has one final result, its last: the wait
            // ends now, not after the worker has tidied up.
            if (progress != Progress::PER_DOCUMENT && entry->end == End::NONE) {
                entry->end = End::ENDED;
            }
        }
        sleeper = notify(*entry->wait);
    }
    wake(sleeper);
    return true;
}

void ResultWaiters::ended(int req_id) {
    if (!any_.load(std::memory_order_acquire)) return;
    const std::atomic<std::uint32_t>* sleeper = nullptr;
    {
        MutexLock lock(mutex_);
        left_.erase(std::remove(left_.begin(), left_.end(), req_id), left_.end());
        Entry* entry = find(req_id);
        if (entry != nullptr && entry->end == End::NONE) {
            entry->end = End::ENDED;
            sleeper = notify(*entry->wait);
        }
        update_interest();
    }
    wake(sleeper);
}

}  // namespace tarnwick
