#pragma once

#include <atomic>
#include <condition_variable>

#include "platform/mutex.h"
#include "platform/thread_annotations.h"

namespace tarnwick {

class WorkSource;

// The worker's way to its client. Every use of the client (taking a request,
// reading a setting, delivering a result) happens inside an Access; give_up()
// waits for the access in progress to end and then closes the gate for good,
// so that once it returns the worker never touches the client again and no
// delivery of it is running or will start.
class ClientGate {
  public:
    class Access {
      public:
        explicit Access(ClientGate& gate);
        ~Access();
        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;
        // Null once the gate is closed.
        WorkSource* client() const { return client_; }
        explicit operator bool() const { return client_ != nullptr; }
        WorkSource* operator->() const { return client_; }

      private:
        ClientGate& gate_;
        WorkSource* client_;
    };

    void bind(WorkSource& client);
    // Closes the gate: no access starts from now on, and is_given_up() is
    // true. An access in progress goes on.
    void close();
    // Closes the gate and waits for the access in progress to end.
    void give_up();
    // Closes the gate from inside an access of the worker's own thread (a
    // delivery that stops its own service): no wait, the access in progress
    // is the caller's.
    void give_up_from_inside();
    bool is_given_up() const { return given_up_.load(std::memory_order_acquire); }

  private:
    Mutex mutex_;
    std::condition_variable left_;
    WorkSource* client_ GUARDED_BY(mutex_) = nullptr;
    int users_ GUARDED_BY(mutex_) = 0;
    std::atomic<bool> given_up_{false};
};

}  // namespace tarnwick
