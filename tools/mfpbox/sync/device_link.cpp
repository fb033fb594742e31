#include "sync/device_link.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>

#include "sync/stop_signal.h"

namespace mfpbox::sync {

using tarnwick::MfpSoapClient;
using tarnwick::ResultInfo;

namespace {

// How long a cancelled request may take to report its end.
constexpr auto kCancelGrace = std::chrono::seconds(10);

}  // namespace

struct DeviceLink::Call {
    std::string what;
    std::function<int(MfpSoapClient&)> start;
    std::function<void(ResultInfo&)> take;
    bool done = false;
    LinkOutcome outcome;
};

DeviceLink::DeviceLink(const LinkSettings& settings, const std::string& work_dir,
                       const StopSignal& stop)
    : settings_(settings), stop_(stop) {
    window_ = std::make_unique<tarnwick::QueuedResultWindow>(
        [this](unsigned int message, std::uintptr_t, std::intptr_t lparam) {
            on_message(message, lparam);
        });
    client_ = std::make_unique<MfpSoapClient>();
    start_client(*client_, settings.client, window_.get(), work_dir, settings.check_interval_msec);
}

DeviceLink::~DeviceLink() {
    client_.reset();
    window_.reset();
}

void DeviceLink::on_message(unsigned int message, std::intptr_t lparam) {
    if (message != tarnwick::RESULT_MESSAGE || current_ == nullptr || lparam == 0) return;
    auto& result = *reinterpret_cast<ResultInfo*>(lparam);
    if (result.get_service_id() == tarnwick::SERVICE_ID_DOWNLOAD_PROGRESS) return;
    Call& call = *current_;
    if (call.done) return;
    call.done = true;
    call.outcome.code = result.get_result_code();
    if (call.outcome.code != tarnwick::RESULT_CODE_SUCCESS) {
        const CommandError error = error_for(call.what, result);
        call.outcome.exit = error.code();
        call.outcome.message = error.what();
        return;
    }
    try {
        if (call.take) call.take(result);
    } catch (const CommandError& e) {
        call.outcome.code = tarnwick::RESULT_CODE_SERVER_ERROR;
        call.outcome.exit = e.code();
        call.outcome.message = e.what();
    }
}

LinkOutcome DeviceLink::run(Call& call) {
    current_ = &call;
    struct Reset {
        Call*& slot;
        ~Reset() { slot = nullptr; }
    } reset{current_};
    if (stop_.requested()) {
        call.outcome.stopped = true;
        return call.outcome;
    }
    const int id = call.start(*client_);
    if (id < 0) {
        call.outcome.code = tarnwick::RESULT_CODE_CLIENT_ERROR;
        call.outcome.exit = EXIT_USAGE;
        call.outcome.message = call.what + ": the request was refused before it was sent";
        return call.outcome;
    }
    bool cancelled = false;
    auto give_up_at = std::chrono::steady_clock::time_point::max();
    while (!call.done) {
        pollfd fds[2] = {{window_->fd(), POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
        const nfds_t count = cancelled ? 1 : 2;
        const int n = poll(fds, count, cancelled ? 100 : -1);
        if (n < 0 && errno != EINTR) {
            call.outcome.code = tarnwick::RESULT_CODE_CLIENT_ERROR;
            call.outcome.exit = EXIT_PROTOCOL;
            call.outcome.message = call.what + ": waiting failed: " + std::strerror(errno);
            return call.outcome;
        }
        if (!cancelled && n > 0 && (fds[1].revents & POLLIN) != 0) {
            cancelled = true;
            client_->cancel_request(id);
            give_up_at = std::chrono::steady_clock::now() + kCancelGrace;
        }
        if (n > 0 && (fds[0].revents & POLLIN) != 0) window_->dispatch_pending();
        if (std::chrono::steady_clock::now() > give_up_at) break;
    }
    call.outcome.stopped = cancelled;
    return call.outcome;
}

tarnwick::BoxHandle DeviceLink::box_handle(const BoxAddress& box) const {
    const auto own = settings_.box_passwords.find(box.key());
    return box.handle(own != settings_.box_passwords.end() ? own->second : settings_.box_password);
}

LinkOutcome DeviceLink::list(const BoxAddress& box, std::vector<DocEntry>& docs) {
    const tarnwick::BoxHandle handle = box_handle(box);
    Call call;
    call.what = "docs " + box.text();
    call.start = [&handle](MfpSoapClient& c) { return c.service_doc_get_list(handle); };
    call.take = [&docs, &call](ResultInfo& r) {
        auto* list = dynamic_cast<tarnwick::ResultInfo_DocList*>(&r);
        if (list == nullptr) {
            throw CommandError(EXIT_PROTOCOL,
                               call.what + ": the device's answer could not be read");
        }
        docs.clear();
        docs.reserve(list->get_list().size());
        for (const auto& doc : list->get_list()) {
            docs.push_back({doc->get_name(), doc->get_total_page(), doc->get_timestamp()});
        }
    };
    return run(call);
}

LinkOutcome DeviceLink::download(const BoxAddress& box, tarnwick::IMAGE_TYPE type,
                                 const std::string& name, unsigned int page, std::string& path) {
    const tarnwick::BoxHandle handle = box_handle(box);
    Call call;
    call.what = "get " + box.text() + " " + name + " page " + std::to_string(page);
    call.start = [&](MfpSoapClient& c) {
        return c.service_doc_download(handle, type, name.c_str(), page);
    };
    call.take = [&path, &call](ResultInfo& r) {
        auto* done = dynamic_cast<tarnwick::ResultInfo_Download*>(&r);
        if (done == nullptr || *done->get_local_file_path() == '\0') {
            throw CommandError(EXIT_CANT_CREATE, call.what + ": the page was not saved");
        }
        path = done->get_local_file_path();
    };
    return run(call);
}

LinkOutcome DeviceLink::remove(const BoxAddress& box, const std::string& name) {
    const tarnwick::BoxHandle handle = box_handle(box);
    const std::vector<std::string> names{name};
    Call call;
    call.what = "doc rm " + box.text() + " " + name;
    call.start = [&](MfpSoapClient& c) { return c.service_doc_remove(handle, names); };
    call.take = [&call](ResultInfo& r) {
        auto* removed = dynamic_cast<tarnwick::ResultInfo_RemovedDocList*>(&r);
        if (removed == nullptr) {
            throw CommandError(EXIT_PROTOCOL,
                               call.what + ": the device's answer could not be read");
        }
        if (!removed->has_error()) return;
        const std::string code = removed->get_result_code_at(0);
        throw CommandError(EXIT_REFUSED,
                           call.what + ": the device did not remove it (result " + code + ")");
    };
    return run(call);
}

}  // namespace mfpbox::sync
