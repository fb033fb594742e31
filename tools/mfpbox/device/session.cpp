#include "device/session.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <optional>
#include <system_error>
#include <thread>

#include "base/exit_code.h"
#include "device/client_setup.h"
#include "device/device_trust.h"
#include "device/option_secrets.h"
#include "device/secret.h"
#include "mfpemu/emulator.h"
#include "tarnwick/log.h"
#include "term/interrupt.h"

namespace mfpbox {

using tarnwick::Log;
using tarnwick::LogManager;
using tarnwick::MfpSoapClient;
using tarnwick::ResultInfo;

namespace {

// How long the device is polled for a prepared download. Shorter than the
// library's default: a person waits at the terminal.
constexpr unsigned int kDownloadCheckMsec = 500;
// How long a cancelled request may take to report its end before mfpbox
// gives up on it.
constexpr auto kCancelGrace = std::chrono::seconds(10);

// The one-line error of a request the library refused before sending it.
CommandError refused(const std::string& what) {
    return CommandError(EXIT_USAGE, what +
                                        ": the request was refused before it was sent; "
                                        "check the arguments (-v shows why)");
}

CommandError interrupted(const std::string& what) {
    return CommandError(EXIT_INTERRUPTED,
                        what + ": interrupted; the request was cancelled on the device");
}

// Cancels the request when Ctrl-C comes while the main thread waits inside
// the library: a thread of its own polls the interrupt descriptor.
class InterruptWatch {
  public:
    explicit InterruptWatch(MfpSoapClient& client)
        : client_(client), done_(eventfd(0, EFD_CLOEXEC)) {
        if (done_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
        thread_ = std::thread([this] { watch(); });
    }
    ~InterruptWatch() {
        const std::uint64_t one = 1;
        (void)!write(done_, &one, sizeof one);
        thread_.join();
        close(done_);
    }
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // The request to cancel; a Ctrl-C that came before it cancels it now.
    void set_request(int id) {
        id_.store(id);
        if (interrupted_.load()) client_.cancel_request(id);
    }
    bool interrupted() const { return interrupted_.load(); }

  private:
    void watch() {
        pollfd fds[2] = {{Interrupt::fd(), POLLIN, 0}, {done_, POLLIN, 0}};
        while (poll(fds, 2, -1) < 0 && errno == EINTR) {
        }
        if ((fds[0].revents & POLLIN) == 0) return;
        Interrupt::consume();
        interrupted_.store(true);
        if (const int id = id_.load(); id > 0) client_.cancel_request(id);
    }

    MfpSoapClient& client_;
    const int done_;
    std::atomic<int> id_{0};
    std::atomic<bool> interrupted_{false};
    std::thread thread_;
};

}  // namespace

struct Session::Current {
    std::string what;
    Handle handle;
    std::size_t finals = 0;
    std::size_t received = 0;
    bool ended = false;  // a cancel result ends the request whatever finals says
    std::optional<CommandError> failure;
    std::exception_ptr handler_error;
};

Session::Session(const GlobalOptions& options)
    : options_(options), progress_(!options.quiet && !options.json && isatty(STDERR_FILENO)) {
    open_log();
    if (options_.emulator && !options_.device.empty()) {
        throw CommandError(EXIT_USAGE, "give either --emulator or -d/--device, not both");
    }
    if (options_.emulator) {
        emulator_ = start_builtin_emulator(options_);
        device_ = emulator_->address();
    } else if (!options_.device.empty()) {
        device_ = options_.device;
    } else {
        throw CommandError(EXIT_USAGE,
                           "no device named; give -d HOST[:PORT] (or set MFPBOX_DEVICE), or "
                           "--emulator to try the built-in emulator");
    }

    window_ = std::make_unique<tarnwick::QueuedResultWindow>(
        [this](unsigned int message, std::uintptr_t, std::intptr_t lparam) {
            on_message(message, lparam);
        });
    client_ = std::make_unique<tarnwick::MfpSoapClient>();
    if (log_ != nullptr) client_->append_log_output(log_);
    start_client(*client_, client_setup(options_, device_, emulator_ ? emulator_->tls_pin() : ""),
                 window_.get(), "", kDownloadCheckMsec);
}

Session::~Session() {
    wipe(box_password_);
    client_.reset();
    window_.reset();
    if (log_ != nullptr) LogManager::log().remove_output(log_);
    emulator_.reset();
}

void Session::open_log() {
    Log& log = LogManager::log();
    if (!options_.log_file.empty()) {
        log_file_.open(options_.log_file, std::ios::app);
        if (!log_file_) {
            throw CommandError(EXIT_CANT_CREATE, "cannot open the log file " + options_.log_file +
                                                     ": " + std::strerror(errno) +
                                                     "; give a writable --log FILE");
        }
        log_ = &log_file_;
    } else if (options_.verbose > 0 && !options_.quiet) {
        log_ = &std::cerr;
    }
    if (options_.verbose >= 2) {
        log.set_level(Log::FINE);
    } else if (options_.verbose == 1) {
        log.set_level(Log::INFO);
    } else {
        log.set_level(Log::WARN);
    }
}

const std::string& Session::box_password() {
    if (box_password_read_) return box_password_;
    box_password_read_ = true;
    box_password_ = mfpbox::box_password(options_);
    return box_password_;
}

void Session::set_download_dir(const std::string& dir) { client_->set_download_dir(dir.c_str()); }

namespace {

// "0001" and "1" are the same number.
std::string without_leading_zeros(const std::string& number) {
    const std::size_t first = number.find_first_not_of('0');
    return first == std::string::npos ? "0" : number.substr(first);
}

}  // namespace

BoxAddress Session::box(const std::string& text) { return resolve(BoxAddress::parse(text)); }

BoxAddress Session::resolve(const BoxAddress& typed) {
    if (typed.kind == tarnwick::BOX_TYPE_FAX_POLLING) return typed;
    auto listed = box_numbers_.find(typed.kind);
    if (listed == box_numbers_.end()) {
        std::vector<std::string> numbers;
        try {
            run(
                "boxes", [&typed](MfpSoapClient& c) { return c.service_box_get_list(typed.kind); },
                [&numbers](ResultInfo& r) {
                    if (auto* list = dynamic_cast<tarnwick::ResultInfo_BoxList*>(&r)) {
                        for (const auto& entry : list->get_list())
                            numbers.push_back(entry.get_no());
                    }
                });
        } catch (const CommandError& e) {
            // The request itself will meet the failure and report it.
            if (e.code() == EXIT_INTERRUPTED) throw;
        }
        listed = box_numbers_.emplace(typed.kind, std::move(numbers)).first;
    }
    const std::vector<std::string>& numbers = listed->second;
    if (std::find(numbers.begin(), numbers.end(), typed.number) != numbers.end()) return typed;
    for (const std::string& number : numbers) {
        if (without_leading_zeros(number) != without_leading_zeros(typed.number)) continue;
        BoxAddress found = typed;
        found.number = number;
        if (options_.verbose > 0 && !options_.quiet) {
            std::cerr << "mfpbox: " << typed.text() << " is the device's " << found.text() << '\n';
        }
        return found;
    }
    return typed;
}

void Session::on_message(unsigned int message, std::intptr_t lparam) {
    if (message != tarnwick::RESULT_MESSAGE || current_ == nullptr || lparam == 0) return;
    auto& result = *reinterpret_cast<ResultInfo*>(lparam);
    Current& current = *current_;
    if (result.get_service_id() == tarnwick::SERVICE_ID_DOWNLOAD_PROGRESS) {
        if (const auto* notice =
                dynamic_cast<const tarnwick::ResultInfo_DownloadProgress*>(&result)) {
            if (notice->get_download_status() == tarnwick::DAWNLOAD_STATUS_WAITING) {
                progress_.waiting();
            } else {
                progress_.receiving(notice->get_progress_size(), notice->get_total_size());
            }
        }
        return;
    }
    ++current.received;
    if (result.get_result_code() == tarnwick::RESULT_CODE_CANCEL) current.ended = true;
    if (result.get_result_code() != tarnwick::RESULT_CODE_SUCCESS) {
        if (!current.failure) current.failure = error_for(current.what, result);
        return;
    }
    if (current.handler_error || !current.handle) return;
    try {
        current.handle(result);
    } catch (...) {
        current.handler_error = std::current_exception();
    }
}

void Session::run(const std::string& what, const Start& start, const Handle& handle,
                  std::size_t finals) {
    Interrupt::RequestScope scope;
    Current current;
    current.what = what;
    current.handle = handle;
    current.finals = finals;
    current_ = &current;
    struct Reset {
        Current*& slot;
        ~Reset() { slot = nullptr; }
    } reset{current_};

    if (finals == 1 && !progress_.enabled()) return run_waiting(what, start, handle);
    const int id = start(*client_);
    if (id < 0) throw refused(what);
    bool cancelled = false;
    auto give_up_at = std::chrono::steady_clock::time_point::max();
    while (current.received < current.finals && !current.ended) {
        pollfd fds[2] = {{window_->fd(), POLLIN, 0}, {Interrupt::fd(), POLLIN, 0}};
        const int timeout = progress_.enabled() || cancelled ? 100 : -1;
        const int n = poll(fds, 2, timeout);
        if (n < 0 && errno != EINTR) {
            throw CommandError(EXIT_PROTOCOL,
                               what + ": waiting for the device failed: " + std::strerror(errno));
        }
        if (n > 0 && (fds[1].revents & POLLIN) != 0) {
            Interrupt::consume();
            if (!cancelled) {
                cancelled = true;
                client_->cancel_request(id);
                give_up_at = std::chrono::steady_clock::now() + kCancelGrace;
            }
        }
        if (n > 0 && (fds[0].revents & POLLIN) != 0) window_->dispatch_pending();
        if (n == 0) {
            if (std::chrono::steady_clock::now() > give_up_at) break;
            progress_.waiting();
        }
    }
    progress_.finish();
    if (cancelled) throw interrupted(what);
    if (current.handler_error) std::rethrow_exception(current.handler_error);
    if (current.failure) throw *current.failure;
}

void Session::run_waiting(const std::string& what, const Start& start, const Handle& handle) {
    // The worker hands the result to this thread's wait; the client's
    // window sees nothing of this request.
    InterruptWatch watch(*client_);
    tarnwick::SyncClient sync(*client_);
    const std::unique_ptr<ResultInfo> result = sync.call([&](MfpSoapClient& client) {
        const int id = start(client);
        if (id >= 0) watch.set_request(id);
        return id;
    });
    if (!result) throw refused(what);
    if (watch.interrupted()) throw interrupted(what);
    if (result->get_result_code() != tarnwick::RESULT_CODE_SUCCESS) throw error_for(what, *result);
    if (handle) handle(*result);
}

}  // namespace mfpbox
