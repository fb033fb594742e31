/*
 * Ties the parts of one command's run together: the site gives the client setup, the signal bridge
 * feeds the stop signal, and the driver carries out requests that the stop signal can end.
 * Requests go through run, which wraps the caller's start and handle functions in a DeviceCall and
 * adds the progress display. resolve uses run itself to fetch box lists, which it keeps per kind.
 * The box password is read on first use and wiped at the end.
 */
#include "device/session.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "base/exit_code.h"
#include "device/option_secrets.h"
#include "device/secret.h"

namespace mfpbox {

using tarnwick::MfpSoapClient;
using tarnwick::ResultInfo;

namespace {

// How long the device is polled for a prepared download. Shorter than the
// library's default: a person waits at the terminal.
constexpr unsigned int kDownloadCheckMsec = 500;

}  // namespace

Session::Session(const GlobalOptions& options)
    : options_(options),
      site_(options),
      bridge_(stop_, SignalBridge::Signals::INT_IN_REQUESTS),
      progress_(!options.quiet && !options.json && isatty(STDERR_FILENO)),
      driver_(std::make_unique<DeviceDriver>(site_.setup(), "", stop_, kDownloadCheckMsec)) {}

Session::~Session() {
    wipe(box_password_);
    driver_.reset();
}

const std::string& Session::box_password() {
    if (box_password_read_) return box_password_;
    // A flag, not the text, records the reading, because "" is a valid outcome and must not cause
    // a second one.
    box_password_read_ = true;
    // The qualifier picks the free function; the plain name would find this member.
    box_password_ = mfpbox::box_password(options_);
    return box_password_;
}

namespace {

// "0001" and "1" are the same number.
std::string without_leading_zeros(const std::string& number) {
    // Compared as text, so a long number cannot overflow: "0001" gives "1", and "0000" gives "0".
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
    // An exact match wins before values are compared: where both "1" and "0001" are listed, a
    // typed "1" stays "1".
    if (std::find(numbers.begin(), numbers.end(), typed.number) != numbers.end()) return typed;
    // The first listed number of equal value is taken: with "0012" and "0001" listed, "1" becomes
    // "0001".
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

void Session::run(const std::string& what, const Start& start, const Handle& handle,
                  std::size_t finals) {
    DeviceCall call{what, start, handle, nullptr, nullptr, finals};
    if (progress_.enabled()) {
        call.progress = [this](const tarnwick::ResultInfo_DownloadProgress& notice) {
            if (notice.get_download_status() == tarnwick::DAWNLOAD_STATUS_WAITING) {
                progress_.waiting();
            } else {
                progress_.receiving(notice.get_progress_size(), notice.get_total_size());
            }
        };
    }
    // Ends the progress display also when the driver throws, before the error travels on to the
    // caller.
    struct Finish {
        Progress& progress;
        ~Finish() { progress.finish(); }
    } finish{progress_};
    driver_->run(call);
}

}  // namespace mfpbox
