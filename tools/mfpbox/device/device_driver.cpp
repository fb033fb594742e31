/*
 * Turns the library's asynchronous requests into blocking calls. A caller's thread queues a
 * request and sleeps on calls_changed_; the library's worker brings the results in through the
 * window, which looks the call up in calls_, runs its callbacks and wakes the caller. A third
 * thread sleeps until a stop comes, then cancels the requests recorded by then. The client is used
 * under client_mutex_ and the call map under calls_mutex_, and no function here holds both at
 * once: stopping the client waits for workers that may themselves need calls_mutex_.
 */
#include "device/device_driver.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <optional>
#include <system_error>
#include <vector>

#include "base/exit_code.h"
#include "term/interrupt.h"

namespace mfpbox {

using tarnwick::MfpSoapClient;
using tarnwick::ResultInfo;

namespace {

CommandError refused(const std::string& what) {
    return CommandError(EXIT_USAGE, what +
                                        ": the request was refused before it was sent; "
                                        "check the arguments (-v shows why)");
}

CommandError interrupted(const std::string& what) {
    return CommandError(EXIT_INTERRUPTED,
                        what + ": interrupted; the request was cancelled on the device");
}

bool cancelled(const CancelFlag* flag) { return flag != nullptr && flag->cancelled(); }

}  // namespace

// Lives on the stack of run(), while calls_ holds a bare pointer to it. wait() must therefore take
// the entry out of the map before run() returns.
struct DeviceDriver::Pending {
    explicit Pending(const DeviceCall& c) : call(c) {}
    const DeviceCall& call;
    std::size_t received = 0;
    bool ended = false;  // a cancel result ends the request whatever finals says
    std::optional<CommandError> failure;
    std::exception_ptr take_error;
};

class DeviceDriver::Window : public tarnwick::ResultWindow {
  public:
    explicit Window(DeviceDriver& driver) : driver_(driver) {}
    // The library passes the result's address as lparam, so the object is used only during this
    // call.
    long send_message(unsigned int message, std::uintptr_t, std::intptr_t lparam) override {
        if (message == tarnwick::RESULT_MESSAGE && lparam != 0) {
            driver_.deliver(*reinterpret_cast<ResultInfo*>(lparam));
        }
        return 1;
    }
    long send_progress(const tarnwick::ResultInfo_DownloadProgress& notice,
                       std::uintptr_t) override {
        driver_.deliver_progress(notice);
        return 1;
    }

  private:
    DeviceDriver& driver_;
};

DeviceDriver::DeviceDriver(const ClientSetup& setup, const std::string& download_dir,
                           const StopSignal& stop, unsigned int check_interval_msec)
    : stop_(stop), quit_fd_(eventfd(0, EFD_CLOEXEC)), window_(std::make_unique<Window>(*this)) {
    if (quit_fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    // The destructor does not run when a constructor throws, so the descriptor is closed by hand
    // here.
    try {
        Lock lock(client_mutex_);
        client_ = std::make_unique<MfpSoapClient>();
        start_client(*client_, setup, window_.get(), download_dir, check_interval_msec);
        client_->set_stop_wait_msec(kStopWaitMsec);
    } catch (...) {
        ::close(quit_fd_);
        throw;
    }
    // Started last: the thread uses client_, and no later step can throw and leave a joinable
    // thread behind.
    watcher_ = std::thread([this] { watch(); });
}

DeviceDriver::~DeviceDriver() {
    // An eventfd takes an 8-byte integer, and a value above zero makes it readable, which ends the
    // poll in watch(). The descriptor may be closed only after the join.
    const std::uint64_t one = 1;
    (void)!write(quit_fd_, &one, sizeof one);
    watcher_.join();
    close();
    ::close(quit_fd_);
}

void DeviceDriver::close() {
    Lock lock(client_mutex_);
    // From here on start() makes no request and returns -1, and watch() and cancel() leave the
    // client alone.
    closed_ = true;
    client_->stop_service();
}

void DeviceDriver::set_download_dir(const std::string& dir) {
    Lock lock(client_mutex_);
    client_->set_download_dir(dir.c_str());
}

// Serves one stop and then ends. If the stop and the quit are both ready, the stop is still
// handled.
void DeviceDriver::watch() {
    pollfd fds[2] = {{stop_.fd(), POLLIN, 0}, {quit_fd_, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    if ((fds[0].revents & POLLIN) == 0) return;
    std::vector<int> ids;
    {
        // The numbers are copied so that calls_mutex_ is free again before client_mutex_ is taken.
        // Notifying under the lock means that no waiter can miss it between testing for the stop
        // and falling asleep. A request not yet in the map is cancelled by start() itself.
        Lock lock(calls_mutex_);
        for (const auto& entry : calls_) ids.push_back(entry.first);
        calls_changed_.notify_all();
    }
    Lock lock(client_mutex_);
    if (closed_) return;
    for (const int id : ids) client_->cancel_request(id);
}

DeviceDriver::Pending* DeviceDriver::find(Lock& lock, int req_id) {
    // The worker may deliver before start() has recorded the number that
    // the client returned: wait for the start to finish.
    lock.wait(calls_changed_, [&]() TARNWICK_REQUIRES(calls_mutex_) {
        return calls_.count(req_id) != 0 || starting_ == 0;
    });
    // The pointer holds only while the caller keeps the lock, since wait() may erase the entry
    // afterwards.
    const auto it = calls_.find(req_id);
    return it == calls_.end() ? nullptr : it->second;
}

void DeviceDriver::deliver(ResultInfo& result) {
    Lock lock(calls_mutex_);
    Pending* pending = find(lock, result.get_req_id());
    if (pending == nullptr) return;  // its caller gave up on it
    // Failures count too: with finals at 3, a success, a failure and a success end the request,
    // and run() throws that one failure.
    ++pending->received;
    if (result.get_result_code() == tarnwick::RESULT_CODE_CANCEL) pending->ended = true;
    if (result.get_result_code() != tarnwick::RESULT_CODE_SUCCESS) {
        if (!pending->failure) pending->failure = error_for(pending->call.what, result);
    } else if (!pending->take_error && pending->call.take) {
        try {
            // Runs with calls_mutex_ held, so wait() cannot return and what the callback refers to
            // stays alive. For the same reason a take must not call run() or cancel() on this
            // driver: it would wait for a lock its own thread holds.
            pending->call.take(result);
        } catch (...) {
            // Kept for run() to rethrow on the caller's thread instead of passing through the
            // library's worker. Later results are still counted but no longer taken.
            pending->take_error = std::current_exception();
        }
    }
    calls_changed_.notify_all();
}

void DeviceDriver::deliver_progress(const tarnwick::ResultInfo_DownloadProgress& notice) {
    Lock lock(calls_mutex_);
    Pending* pending = find(lock, notice.get_req_id());
    if (pending != nullptr && pending->call.progress) pending->call.progress(notice);
}

bool DeviceDriver::ending(const Pending& pending) const {
    return stop_.requested() || cancelled(pending.call.cancel);
}

int DeviceDriver::start(Pending& pending) {
    {
        Lock lock(calls_mutex_);
        // Raised before the client is asked, so that find() waits for the number instead of
        // dropping an early result.
        ++starting_;
    }
    int id = -1;
    {
        Lock client_lock(client_mutex_);
        if (!closed_) id = pending.call.start(*client_);
        // cancel() sets its flag before it takes client_mutex_, and the number is stored here
        // under that mutex. Either the test below sees the flag or cancel() sees the number, so no
        // cancel is lost between them.
        if (id >= 0 && pending.call.cancel != nullptr) pending.call.cancel->req_id_ = id;
        // A stop or cancel that came while the request was being made.
        if (id >= 0 && (stop_.requested() || cancelled(pending.call.cancel))) {
            client_->cancel_request(id);
        }
    }
    Lock lock(calls_mutex_);
    // Changed under the same lock as the map, so find() never sees the start finished with its
    // number still missing.
    --starting_;
    if (id >= 0) calls_[id] = &pending;
    calls_changed_.notify_all();
    return id;
}

bool DeviceDriver::wait(Pending& pending, int id) {
    Lock lock(calls_mutex_);
    const auto over = [&]() TARNWICK_REQUIRES(calls_mutex_) {
        return pending.received >= pending.call.finals || pending.ended;
    };
    lock.wait(calls_changed_,
              [&]() TARNWICK_REQUIRES(calls_mutex_) { return over() || ending(pending); });
    // Cancelled: the library reports the end once the device was told; a
    // device that does not answer is given up on. A stop does not wait here:
    // the client's stop waits for its workers, which tell the device meanwhile.
    if (!over() && !stop_.requested()) {
        lock.wait_for(calls_changed_, std::chrono::milliseconds(kCancelGraceMsec), over);
    }
    // Once the entry is gone a late result finds no call and is dropped.
    calls_.erase(id);
    if (pending.call.cancel != nullptr) pending.call.cancel->req_id_ = -1;
    // True even when the last result arrived, if a stop or cancel came before this point; run()
    // then reports the interruption.
    return ending(pending);
}

void DeviceDriver::cancel(CancelFlag& flag) {
    {
        Lock lock(calls_mutex_);
        // Set under calls_mutex_ so that a waiter cannot miss the wake-up between its test and its
        // sleep.
        flag.cancelled_ = true;
        calls_changed_.notify_all();
    }
    Lock client_lock(client_mutex_);
    // The number is -1 before the request is made and after wait() has ended; then the flag alone
    // does the work.
    const int id = flag.req_id_.load();
    if (id >= 0 && !closed_) client_->cancel_request(id);
}

void DeviceDriver::run(const DeviceCall& call) {
    // The first Ctrl-C while a request runs is a stop (SignalBridge), not
    // the end of the process.
    Interrupt::RequestScope scope;
    if (stopped() || cancelled(call.cancel)) throw interrupted(call.what);
    Pending pending(call);
    const int id = start(pending);
    if (id < 0) {
        // A stop or cancel can come while the request is being made, so it is tested again before
        // the arguments are blamed.
        if (stopped() || cancelled(call.cancel)) throw interrupted(call.what);
        throw refused(call.what);
    }
    if (wait(pending, id)) throw interrupted(call.what);
    // An interruption outranks both errors, and an exception from take outranks a failure the
    // device reported.
    if (pending.take_error) std::rethrow_exception(pending.take_error);
    if (pending.failure) throw *pending.failure;
}

}  // namespace mfpbox
