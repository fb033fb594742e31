#include "serve/device_gateway.h"

#include <chrono>
#include <exception>
#include <optional>

namespace mfpbox::serve {

using tarnwick::ResultInfo;

namespace {

// How often a download job asks whether its file is ready: a person waits.
constexpr unsigned int kDownloadCheckMsec = 250;
// How long a cancelled request may take to report its end.
constexpr auto kCancelGrace = std::chrono::seconds(10);

}  // namespace

// Lives on the stack of run() and points to its arguments, so it must leave calls_ before run()
// returns.
struct DeviceGateway::Call {
    std::string what;
    const Handle* handle = nullptr;
    const Progress* progress = nullptr;
    std::size_t finals = 0;
    std::size_t received = 0;
    bool ended = false;  // a cancel result ends the request whatever finals says
    std::optional<ApiError> failure;
    std::exception_ptr handler_error;
};

class DeviceGateway::Window : public tarnwick::ResultWindow {
  public:
    explicit Window(DeviceGateway& gateway) : gateway_(gateway) {}
    long send_message(unsigned int message, std::uintptr_t, std::intptr_t lparam) override {
        // For this message lparam carries the address of the result; others are ignored.
        if (message == tarnwick::RESULT_MESSAGE && lparam != 0) {
            gateway_.deliver(*reinterpret_cast<ResultInfo*>(lparam));
        }
        return 1;
    }
    long send_progress(const tarnwick::ResultInfo_DownloadProgress& notice,
                       std::uintptr_t) override {
        gateway_.deliver_progress(notice);
        return 1;
    }

  private:
    DeviceGateway& gateway_;
};

DeviceGateway::DeviceGateway(const ClientSetup& setup, const std::string& download_dir)
    : window_(std::make_unique<Window>(*this)),
      client_(std::make_unique<tarnwick::MfpSoapClient>()) {
    start_client(*client_, setup, window_.get(), download_dir, kDownloadCheckMsec);
}

DeviceGateway::~DeviceGateway() {
    stop();
    // The client goes first, while the window and the locks that its deliveries use still exist.
    client_.reset();
}

DeviceGateway::Call* DeviceGateway::find_call(Lock& lock, int req_id) {
    // The worker may deliver before run() has recorded the request number
    // that the client returned: wait for the start to finish.
    lock.wait(calls_changed_, [&]() TARNWICK_REQUIRES(calls_mutex_) {
        return calls_.count(req_id) != 0 || starting_ == 0;
    });
    const auto it = calls_.find(req_id);
    return it == calls_.end() ? nullptr : it->second;
}

void DeviceGateway::deliver(ResultInfo& result) {
    Lock lock(calls_mutex_);
    Call* call = find_call(lock, result.get_req_id());
    if (call == nullptr) return;  // its caller gave up on it
    ++call->received;
    if (result.get_result_code() == tarnwick::RESULT_CODE_CANCEL) call->ended = true;
    if (result.get_result_code() != tarnwick::RESULT_CODE_SUCCESS) {
        if (!call->failure) call->failure = api_error_of(call->what, result);
    } else if (!call->handler_error && call->handle != nullptr && *call->handle) {
        try {
            (*call->handle)(result);
        } catch (...) {
            call->handler_error = std::current_exception();
        }
    }
    calls_changed_.notify_all();
}

void DeviceGateway::deliver_progress(const tarnwick::ResultInfo_DownloadProgress& notice) {
    Lock lock(calls_mutex_);
    Call* call = find_call(lock, notice.get_req_id());
    if (call != nullptr && call->progress != nullptr && *call->progress) (*call->progress)(notice);
}

bool DeviceGateway::cancelled(const CancelFlag* cancel) const {
    return stopping_ || (cancel != nullptr && cancel->cancelled());
}

int DeviceGateway::start_call(Call& call, const Start& start, CancelFlag* cancel) {
    {
        Lock lock(calls_mutex_);
        if (cancelled(cancel)) {
            throw ApiFailure(
                api_error_of(CommandError(EXIT_INTERRUPTED, call.what + ": cancelled")));
        }
        ++starting_;
    }
    int id = -1;
    {
        Lock client_lock(client_mutex_);
        id = start(*client_);
    }
    Lock lock(calls_mutex_);
    --starting_;
    if (id >= 0) {
        calls_[id] = &call;
        if (cancel != nullptr) cancel->req_id_ = id;
    }
    calls_changed_.notify_all();
    return id;
}

bool DeviceGateway::wait_call(Call& call, int id, CancelFlag* cancel) {
    Lock lock(calls_mutex_);
    const auto over = [&]() TARNWICK_REQUIRES(calls_mutex_) {
        return call.received >= call.finals || call.ended;
    };
    lock.wait(calls_changed_,
              [&]() TARNWICK_REQUIRES(calls_mutex_) { return over() || cancelled(cancel); });
    // Cancelled: the library reports the end once the device was told.
    if (!over()) lock.wait_for(calls_changed_, kCancelGrace, over);
    calls_.erase(id);
    if (cancel != nullptr) cancel->req_id_ = -1;
    return cancelled(cancel);
}

void DeviceGateway::run(const std::string& what, const Start& start, const Handle& handle,
                        std::size_t finals, const Progress& progress, CancelFlag* cancel) {
    Call call;
    call.what = what;
    call.handle = &handle;
    call.progress = &progress;
    call.finals = finals;
    const int id = start_call(call, start, cancel);
    if (id < 0) {
        throw ApiFailure(bad_request(what,
                                     "the request was refused before it was sent; check "
                                     "the names given"));
    }
    if (wait_call(call, id, cancel)) {
        throw ApiFailure(api_error_of(CommandError(
            EXIT_INTERRUPTED, what + ": cancelled; the request was cancelled on the device")));
    }
    // A cancel outranks both errors, and a handler's exception outranks a failure reported by the
    // device.
    if (call.handler_error) std::rethrow_exception(call.handler_error);
    if (call.failure) throw ApiFailure(*call.failure);
}

void DeviceGateway::cancel(CancelFlag& flag) {
    int id = -1;
    {
        Lock lock(calls_mutex_);
        flag.cancelled_ = true;
        id = flag.req_id_;
        calls_changed_.notify_all();
    }
    if (id >= 0) {
        Lock client_lock(client_mutex_);
        client_->cancel_request(id);
    }
}

void DeviceGateway::stop() {
    std::vector<int> ids;
    {
        Lock lock(calls_mutex_);
        stopping_ = true;
        for (const auto& entry : calls_) ids.push_back(entry.first);
        calls_changed_.notify_all();
    }
    Lock client_lock(client_mutex_);
    for (int id : ids) client_->cancel_request(id);
}

}  // namespace mfpbox::serve
