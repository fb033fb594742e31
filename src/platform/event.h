#pragma once

namespace tarnwick {

// An auto-reset event over a Linux eventfd. set() signals it; a wait that
// returns true has consumed the signal, so one set() releases exactly one
// waiter and the event is unsignalled again. Several set() calls before a wait
// count as one. A waiter that sees the event signalled but loses the race to
// consume it goes back to waiting.
//
// Every operation may be called from any thread. The object must outlive every
// wait on it.
class Event {
  public:
    // Timeout value that waits as long as needed.
    static constexpr int INFINITE = -1;

    // Which event a wait for the first of two consumed.
    enum class WaitResult { FIRST, SECOND, TIMEOUT };

    // Unsignalled. Throws std::system_error when the process is out of file
    // descriptors.
    Event();
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Signals the event.
    void set();
    // Clears the signal, if any.
    void reset();
    // Waits up to timeout_ms milliseconds (INFINITE: no limit, 0: just test)
    // for the event and consumes it; false on time-out.
    bool wait(int timeout_ms = INFINITE);

    // Waits for the first of two events and consumes only that one. When both
    // are signalled, `first` wins, so a stop event passed first takes
    // precedence over work.
    static WaitResult wait_first(Event& first, Event& second, int timeout_ms = INFINITE);

  private:
    // Consumes the signal if it is still there.
    bool try_consume();

    int fd_;
};

}  // namespace tarnwick
