#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>

#include "tarnwick/result.h"

namespace tarnwick {

namespace {

// One message on its way; lives on the sending worker's stack until handled.
struct Pending {
    unsigned int message;
    std::uintptr_t wparam;
    std::intptr_t lparam;
    bool handled = false;
};

}  // namespace

struct QueuedResultWindow::State {
    explicit State(Handler h) : handler(std::move(h)), owner(std::this_thread::get_id()) {}

    // The descriptor's counter is 1 exactly while the queue is not empty, so
    // that it stays readable until the last waiting message is taken.
    void signal_locked() {
        if (queue.size() == 1) {
            const std::uint64_t one = 1;
            while (::write(event_fd, &one, sizeof one) < 0 && errno == EINTR) {
            }
        }
    }
    void unsignal_locked() {
        if (queue.empty()) {
            std::uint64_t value = 0;
            while (::read(event_fd, &value, sizeof value) < 0 && errno == EINTR) {
            }
        }
    }

    const Handler handler;
    const std::thread::id owner;
    int event_fd = -1;
    std::mutex mutex;
    std::condition_variable changed;  // a message was handled, a sender left, or the window closes
    std::deque<Pending*> queue;       // guarded by mutex
    std::size_t senders = 0;          // guarded by mutex: workers inside send_message
    bool closing = false;             // guarded by mutex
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
    std::unique_lock<std::mutex> lock(s.mutex);
    s.closing = true;
    s.queue.clear();
    s.unsignal_locked();
    s.changed.notify_all();
    // The senders still use the state; wait until each has seen the close.
    s.changed.wait(lock, [&s] { return s.senders == 0; });
    lock.unlock();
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
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.closing) {
        return 0;
    }
    ++s.senders;
    s.queue.push_back(&pending);
    s.signal_locked();
    s.changed.wait(lock, [&] { return pending.handled || s.closing; });
    --s.senders;
    // The destructor may be waiting for the last sender.
    s.changed.notify_all();
    return pending.handled ? 1 : 0;
}

int QueuedResultWindow::fd() const { return state_->event_fd; }

std::thread::id QueuedResultWindow::owner_thread() const { return state_->owner; }

bool QueuedResultWindow::dispatch() {
    State& s = *state_;
    Pending* pending = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.queue.empty()) {
            return false;
        }
        pending = s.queue.front();
        s.queue.pop_front();
        s.unsignal_locked();
    }
    // Release the sender even when the handler throws; it must not wait forever.
    struct Release {
        State& s;
        Pending* p;
        ~Release() {
            std::lock_guard<std::mutex> lock(s.mutex);
            p->handled = true;
            s.changed.notify_all();
        }
    } release{s, pending};
    if (s.handler) {
        s.handler(pending->message, pending->wparam, pending->lparam);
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
