#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <system_error>

#include "platform/cpu_pause.h"
#include "platform/mutex.h"
#include "platform/thread_annotations.h"
#include "tarnwick/result.h"

namespace tarnwick {

namespace {

// A blocking message on its way; lives on the sending worker's stack until
// handled.
struct Pending {
    unsigned int message;
    std::uintptr_t wparam;
    std::intptr_t lparam;
    std::atomic<bool> handled{false};  // written under the mutex; read by the sender's spin
    std::thread::id sender = std::this_thread::get_id();
    bool withdrawn = false;  // guarded by the window's mutex
};

// One waiting message: a blocking one, or the window's own copy of a progress
// notice.
struct Entry {
    Pending* pending = nullptr;
    std::unique_ptr<ResultInfo_DownloadProgress> notice;
    std::uintptr_t notice_wparam = 0;
    std::thread::id notice_sender;
};

// How long a sender spins for the handling of its message before it blocks:
// a main loop that watches the descriptor usually handles it within this.
constexpr auto kReplySpin = std::chrono::microseconds(20);

}  // namespace

struct QueuedResultWindow::State {
    explicit State(Handler h) : handler(std::move(h)), owner(std::this_thread::get_id()) {}

    // The descriptor's counter is 1 exactly while the queue is not empty, so
    // that it stays readable until the last waiting message is taken.
    void signal_locked() REQUIRES(mutex) {
        if (queue.size() == 1) {
            const std::uint64_t one = 1;
            while (::write(event_fd, &one, sizeof one) < 0 && errno == EINTR) {
            }
        }
    }
    void unsignal_locked() REQUIRES(mutex) {
        if (queue.empty()) {
            std::uint64_t value = 0;
            while (::read(event_fd, &value, sizeof value) < 0 && errno == EINTR) {
            }
        }
    }

    const Handler handler;
    const std::thread::id owner;
    int event_fd = -1;
    Mutex mutex;
    std::condition_variable changed;  // a message was handled, a sender left, or the window closes
    std::deque<Entry> queue GUARDED_BY(mutex);
    std::size_t senders GUARDED_BY(mutex) = 0;  // workers inside send_message
    bool closing GUARDED_BY(mutex) = false;
};

QueuedResultWindow::QueuedResultWindow(Handler handler)
    : state_(std::make_unique<State>(std::move(handler))) {
    state_->event_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state_->event_fd < 0) {
        throw std::system_error(errno, std::generic_category(), "QueuedResultWindow: eventfd");
    }
}

QueuedResultWindow::~QueuedResultWindow() {
    State& s = *state_;
    {
        MutexLock lock(s.mutex);
        s.closing = true;
        s.queue.clear();
        s.unsignal_locked();
        s.changed.notify_all();
        // The senders still use the state; wait until each has seen the close.
        lock.wait(s.changed, [&s]() REQUIRES(s.mutex) { return s.senders == 0; });
    }
    ::close(s.event_fd);
}

long QueuedResultWindow::send_message(unsigned int message, std::uintptr_t wparam,
                                      std::intptr_t lparam) {
    State& s = *state_;
    if (std::this_thread::get_id() == s.owner) {
        // Queuing would wait for this very thread: handle it at once.
        if (s.handler) {
            s.handler(message, wparam, lparam);
        }
        return 1;
    }
    Pending pending{message, wparam, lparam};
    {
        MutexLock lock(s.mutex);
        if (s.closing) {
            return 0;
        }
        ++s.senders;
        s.queue.push_back(Entry{&pending, nullptr, 0, {}});
        s.signal_locked();
    }
    // The owner often handles it at once: a short spin saves the sleep and
    // the wake-up; then the sender blocks.
    const auto spin_end = std::chrono::steady_clock::now() + kReplySpin;
    while (!pending.handled.load(std::memory_order_acquire) &&
           std::chrono::steady_clock::now() < spin_end) {
        cpu_pause();
    }
    MutexLock lock(s.mutex);
    lock.wait(s.changed, [&]() REQUIRES(s.mutex) {
        return pending.handled.load() || pending.withdrawn || s.closing;
    });
    --s.senders;
    // The destructor may be waiting for the last sender.
    s.changed.notify_all();
    return pending.handled.load() ? 1 : 0;
}

long QueuedResultWindow::send_progress(const ResultInfo_DownloadProgress& notice,
                                       std::uintptr_t wparam) {
    State& s = *state_;
    if (std::this_thread::get_id() == s.owner) {
        return send_message(RESULT_MESSAGE, wparam, reinterpret_cast<std::intptr_t>(&notice));
    }
    // Copied outside the lock; the worker goes on at once.
    auto copy = std::make_unique<ResultInfo_DownloadProgress>(notice);
    MutexLock lock(s.mutex);
    if (s.closing) {
        return 0;
    }
    for (Entry& entry : s.queue) {
        if (entry.notice && entry.notice->get_req_id() == notice.get_req_id()) {
            // Not yet seen: the newer figures replace the older ones in place.
            entry.notice = std::move(copy);
            entry.notice_wparam = wparam;
            return 1;
        }
    }
    s.queue.push_back(Entry{nullptr, std::move(copy), wparam, std::this_thread::get_id()});
    s.signal_locked();
    return 1;
}

void QueuedResultWindow::withdraw(std::thread::id sender) {
    State& s = *state_;
    MutexLock lock(s.mutex);
    for (auto it = s.queue.begin(); it != s.queue.end();) {
        const bool theirs =
            it->pending ? it->pending->sender == sender : it->notice_sender == sender;
        if (!theirs) {
            ++it;
            continue;
        }
        if (it->pending) it->pending->withdrawn = true;
        it = s.queue.erase(it);
    }
    s.unsignal_locked();
    s.changed.notify_all();
}

int QueuedResultWindow::fd() const { return state_->event_fd; }

std::thread::id QueuedResultWindow::owner_thread() const { return state_->owner; }

bool QueuedResultWindow::dispatch() {
    State& s = *state_;
    Entry entry;
    {
        MutexLock lock(s.mutex);
        if (s.queue.empty()) {
            return false;
        }
        entry = std::move(s.queue.front());
        s.queue.pop_front();
        s.unsignal_locked();
    }
    if (entry.notice) {
        // The window's own copy: valid while the handler runs.
        if (s.handler) {
            s.handler(RESULT_MESSAGE, entry.notice_wparam,
                      reinterpret_cast<std::intptr_t>(entry.notice.get()));
        }
        return true;
    }
    // Release the sender even when the handler throws; it must not wait forever.
    struct Release {
        State& s;
        Pending* p;
        ~Release() {
            MutexLock lock(s.mutex);
            p->handled.store(true, std::memory_order_release);
            s.changed.notify_all();
        }
    } release{s, entry.pending};
    if (s.handler) {
        s.handler(entry.pending->message, entry.pending->wparam, entry.pending->lparam);
    }
    return true;
}

std::size_t QueuedResultWindow::dispatch_pending() {
    std::size_t count = 0;
    while (dispatch()) {
        ++count;
    }
    return count;
}

bool QueuedResultWindow::wait_and_dispatch(int timeout_ms) {
    pollfd p{state_->event_fd, POLLIN, 0};
    int rc;
    while ((rc = ::poll(&p, 1, timeout_ms < 0 ? -1 : timeout_ms)) < 0 && errno == EINTR) {
    }
    if (rc <= 0) {
        return false;
    }
    return dispatch();
}

}  // namespace tarnwick
