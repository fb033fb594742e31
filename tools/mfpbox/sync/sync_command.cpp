#include "sync/sync_command.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>

#include "base/exit_code.h"
#include "device/option_secrets.h"
#include "device/secret.h"
#include "device/signal_bridge.h"
#include "device/stop_signal.h"
#include "sync/back_off.h"
#include "sync/box_retries.h"
#include "sync/document_store.h"
#include "sync/ledger.h"
#include "sync/watch_service.h"

namespace mfpbox::sync {

namespace {

// A prepared file is asked for this often: small documents are ready at
// once on most devices, and each wait holds a job.
constexpr unsigned int kCheckIntervalMsec = 100;
constexpr auto kLongestBackOff = std::chrono::minutes(5);

std::chrono::milliseconds back_off_first(std::chrono::milliseconds interval) {
    return std::min<std::chrono::milliseconds>(interval, std::chrono::seconds(1));
}

// A box that failed alone was refused by a device that answers: a password
// or a box is set by hand, so it is asked again no sooner than a second.
std::chrono::milliseconds box_back_off_first(std::chrono::milliseconds interval) {
    return std::max<std::chrono::milliseconds>(interval, std::chrono::seconds(1));
}

// A box that failed alone waits out its own back-off; said once when it
// fails and once when it answers again.
void note_boxes(BoxRetries& retries, const std::vector<BoxAddress>& listed,
                const PassResult& result, std::chrono::steady_clock::time_point now) {
    for (const BoxAddress& box : listed) {
        const std::string text = box.text();
        const auto failure = std::find_if(result.box_failures.begin(), result.box_failures.end(),
                                          [&text](const BoxFailure& f) { return f.box == text; });
        if (failure == result.box_failures.end()) {
            if (retries.answered(text)) WatchService::say("watch: " + text + " answers again");
        } else if (retries.failed(text, now)) {
            WatchService::say("watch: " + failure->message + "; trying " + text +
                              " again with back-off, the other boxes go on");
        }
    }
}

// Waits for `how_long` or the stop, whichever comes first; true when stopped.
bool wait_or_stop(const StopSignal& stop, std::chrono::milliseconds how_long) {
    const auto until = std::chrono::steady_clock::now() + how_long;
    while (!stop.requested()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fd{stop.fd(), POLLIN, 0};
        // Waits in slices of at most a minute, so the count fits poll()'s int; a wait of 5 minutes
        // takes about five rounds. The result is not needed, as the loop checks the stop and the
        // clock again.
        poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
    }
    return true;
}

// After the other boxes were synced: the first box that failed sets the code.
void throw_for_boxes(const std::vector<BoxFailure>& failures) {
    if (failures.empty()) return;
    std::string boxes;
    for (const BoxFailure& f : failures) boxes += (boxes.empty() ? "" : ", ") + f.box;
    throw CommandError(failures.front().exit,
                       "sync: " + std::to_string(failures.size()) + " box(es) failed (" + boxes +
                           "; first: " + failures.front().message +
                           "); the other boxes were synced, the next sync tries them again");
}

}  // namespace

SyncCommand::SyncCommand(const GlobalOptions& options, const SyncArgs& args)
    : options_(options), args_(args) {
    if (args.targets.size() < 2) {
        throw CommandError(EXIT_USAGE,
                           "name the boxes and the folder: BOX... DIR, such as user/1 ~/scans");
    }
    for (std::size_t i = 0; i + 1 < args.targets.size(); ++i) {
        sync_.boxes.push_back(BoxAddress::parse(args.targets[i]));
    }
    dir_ = args.targets.back();
    sync_.type = args.type;
    sync_.name_template = args.name;
    sync_.remove = args.remove;
    sync_.refetch = args.refetch;
    sync_.jobs = args.jobs;
    sync_.exec = args.exec;
    sync_.filter.include = args.include;
    sync_.filter.exclude = args.exclude;
    if (args.max_age) sync_.filter.max_age = parse_duration(*args.max_age, "--max-age");
    if (args.min_age) sync_.filter.min_age = parse_duration(*args.min_age, "--min-age");
    sync_.dry_run = args.dry_run;
    sync_.progress = !options.quiet && !options.json && isatty(STDERR_FILENO) == 1;
    // Checked now, before anything is fetched.
    NameTemplate check(args.name.empty() ? NameTemplate::default_for(args.type) : args.name);
    (void)check;
    read_settings();
}

// The user's password goes with the last copy of the client setup; the box
// password is wiped here.
SyncCommand::~SyncCommand() { wipe(link_.box_password); }

void SyncCommand::read_settings() {
    site_ = std::make_unique<DeviceSite>(options_);
    link_.identity = site_->identity();
    link_.client = site_->setup();
    // Asked now, on this thread, rather than by the first job.
    settle_client_setup(link_.client);
    link_.box_password = box_password(options_);
    link_.box_passwords = box_passwords(options_);
    link_.check_interval_msec = kCheckIntervalMsec;
}

// What a sync or watch holds while it runs: the stop signal fed by SIGINT
// and SIGTERM, the locked folder and its ledger.
// A dry run only looks: it makes no folder and no ledger, and only reads one.
struct SyncCommand::Workspace {
    Workspace(const std::string& dir, bool look)
        : bridge(stop), store(dir, look), ledger(dir, look) {}

    // Members are built in this order and destroyed in reverse. The bridge's thread uses stop, so
    // stop has to come first and go last.
    StopSignal stop;
    SignalBridge bridge;
    DocumentStore store;
    Ledger ledger;
};

void SyncCommand::sync_once() {
    Workspace w(dir_, sync_.dry_run);
    const StopSignal& stop = w.stop;
    SyncReport report(std::cout, options_.json, true);
    report.set_quiet(options_.quiet);
    SyncPass pass(sync_, link_, w.store, w.ledger, report, stop);
    const PassResult result = pass.run();
    if (result.stopped) {
        // What was stored before the stop stands in the lines above.
        report.summary(result.totals);
        const bool term = stop.exit_code() == EXIT_TERMINATED;
        throw CommandError(term ? EXIT_TERMINATED : EXIT_INTERRUPTED,
                           std::string("sync: ") + (term ? "stopped by SIGTERM" : "interrupted") +
                               " after storing " + std::to_string(result.totals.fetched) +
                               " document(s), listed above; the running transfer was cancelled "
                               "on the device; the next sync goes on with the rest");
    }
    if (result.listing_failed) throw CommandError(result.exit, result.message);
    if (sync_.dry_run) return report.dry_run_summary(result.totals);
    report.summary(result.totals);
    // A job that could not start (its work folder) failed no document.
    if (result.totals.failed == 0 && result.exit != EXIT_OK) {
        throw CommandError(result.exit, "sync: " + result.message);
    }
    if (result.totals.failed > 0) {
        throw CommandError(result.exit == EXIT_OK ? EXIT_PROTOCOL : result.exit,
                           "sync: " + std::to_string(result.totals.failed) +
                               " document(s) failed and stay on the device (first: " +
                               result.message + "); the next sync tries them again");
    }
    throw_for_boxes(result.box_failures);
}

PassResult SyncCommand::watched_pass(Workspace& w, SyncReport& report, const SyncOptions& due) {
    SyncPass pass(due, link_, w.store, w.ledger, report, w.stop);
    try {
        return pass.run();
    } catch (const CommandError& e) {
        // A device name that does not resolve now may resolve later.
        if (!is_outage(e.code())) throw;
        PassResult away;
        away.listing_failed = true;
        away.outage = true;
        away.exit = e.code();
        away.message = e.what();
        return away;
    }
}

void SyncCommand::watch() {
    Workspace w(dir_, sync_.dry_run);
    const StopSignal& stop = w.stop;
    SyncReport report(std::cout, options_.json, false);
    report.set_quiet(options_.quiet);
    WatchService service(args_.metrics, args_.allow_remote,
                         options_.profile.empty() ? options_.device : options_.profile);
    report.count_into(service.metrics(), service.device());
    service.started();
    const auto interval =
        std::chrono::milliseconds(static_cast<long long>(args_.interval_seconds * 1000.0));
    BackOff back_off(back_off_first(interval),
                     std::max<std::chrono::milliseconds>(interval, kLongestBackOff));
    BoxRetries retries(box_back_off_first(interval),
                       std::max<std::chrono::milliseconds>(interval, kLongestBackOff));
    bool away = false;
    while (!stop.requested()) {
        const auto began = std::chrono::steady_clock::now();
        SyncOptions due = sync_;
        due.boxes = retries.due(sync_.boxes, began);
        const PassResult result = watched_pass(w, report, due);
        const bool every_box = due.boxes.size() == sync_.boxes.size();
        if (!result.outage) note_boxes(retries, due.boxes, result, began);
        service.pass_done(result, std::chrono::steady_clock::now() - began);
        // The device listed the boxes: whatever came after, it is back.
        if (away && !result.listing_failed) {
            WatchService::say("watch: the device answers again");
            away = false;
            back_off.reset();
        }
        if (result.stopped || stop.requested()) break;
        if (result.listing_failed && result.refused && every_box) {
            throw CommandError(EXIT_REFUSED, "watch: " + result.message);
        }
        if (result.totals.fetched + result.totals.failed + result.totals.removed +
                result.totals.gone >
            0) {
            sync_.dry_run ? report.dry_run_summary(result.totals) : report.summary(result.totals);
        }
        std::chrono::milliseconds wait = interval;
        if (result.outage) {
            if (!away) {
                WatchService::say("watch: " + result.message + "; trying again with back-off");
            }
            away = true;
            wait = back_off.next();
        }
        if (!options_.quiet) service.say_pass(result, wait);
        if (service.wait([&](std::chrono::milliseconds t) { return wait_or_stop(stop, t); },
                         wait)) {
            break;
        }
    }
    if (stop.exit_code() == EXIT_INTERRUPTED) {
        throw CommandError(EXIT_INTERRUPTED, "watch: interrupted");
    }
}

}  // namespace mfpbox::sync
