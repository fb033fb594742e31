// sync, watch: boxes kept in a folder.

#include <sys/stat.h>

#include <iostream>

#include "base/exit_code.h"
#include "cli/commands.h"
#include "device/box_address.h"
#include "device/image_type.h"
#include "sync/fleet_file.h"
#include "sync/fleet_sync.h"
#include "sync/sync_command.h"

namespace mfpbox {

namespace {

// Copies the documents of one or more boxes into a folder, once or in repeated passes. Both
// commands fill one shared set of arguments from the command line, check the boxes and folder
// given, and hand everything to the sync code, which does the work. The single pass can instead
// take its devices from a fleet file; that path skips the check of the targets and refuses any
// given beside it. The folder check is declared ahead because the shared base calls it before its
// definition.
void check_folder(const std::string& dir);

// The options sync and watch share.
struct SyncCommandBase : Command {
    sync::SyncArgs args;

    void add_options(CLI::App& cmd) override {
        // One list holds both kinds of argument, and its last element is the folder. It is not
        // marked required, so that an empty list reaches check_targets and --fleet can do without
        // it.
        cmd.add_option("BOX... DIR", args.targets,
                       "The boxes (user/NUMBER, fax/NUMBER, polling), then the folder")
            ->expected(2, 1 << 20);
        cmd.add_option("--type", args.type,
                       "pdf or tiff: one file per document; png or jpg: a folder of pages")
            ->check(CLI::IsMember(image_type_names()))
            ->capture_default_str();
        cmd.add_option(
            "--name", args.name,
            "File name of a document from {box}, {name}, {date}, {date:FORMAT} and {pages} "
            "(default {name}.pdf, {name}.tiff, or the folder {name})");
        cmd.add_flag("--remove", args.remove,
                     "Remove each document from the box once its file is stored for good");
        cmd.add_flag("--refetch", args.refetch,
                     "Fetch again the documents whose stored file is no longer in DIR");
        cmd.add_option("--jobs", args.jobs,
                       "Documents fetched at once, each on its own connection (1 to 8)")
            ->check(CLI::Range(1, 8))
            ->capture_default_str();
        cmd.add_flag("--dry-run", args.dry_run,
                     "List what would be stored and removed; store, remove and record nothing");
        // Each --include takes a single value, and repeats add up. Without allow_extra_args(false)
        // the option would also swallow the words after it, so "--include GLOB user/1 scans" would
        // lose its box and folder.
        cmd.add_option("--include", args.include,
                       "Take only documents whose name matches GLOB (repeatable; any of them)")
            ->option_text("GLOB")
            ->allow_extra_args(false)
            ->take_all();
        cmd.add_option("--exclude", args.exclude,
                       "Leave out documents whose name matches GLOB (repeatable; wins over "
                       "--include)")
            ->option_text("GLOB")
            ->allow_extra_args(false)
            ->take_all();
        cmd.add_option("--max-age", args.max_age,
                       "Take only documents saved at most DURATION ago (30m, 2h, 7d)")
            ->option_text("DURATION");
        cmd.add_option("--min-age", args.min_age,
                       "Take only documents saved at least DURATION ago (30m, 2h, 7d)")
            ->option_text("DURATION");
        // Takes the words that follow it, which is why it has to stand last and why check_targets
        // has a message for the case where it did not.
        cmd.add_option("--exec", args.exec,
                       "Run CMD ARG... after each stored document with its path as the last "
                       "argument (no shell); give it last")
            ->expected(1, 1 << 20);
    }

    // Checked here, not by CLI11: its "BOX DIR is required" would not say
    // that an --exec given before them took them as its arguments.
    void check_targets() const {
        // Only the last target is looked at here, since the others are boxes. The option's lower
        // limit of two means a list that is not empty has at least one box before the folder.
        if (!args.targets.empty()) {
            check_folder(args.targets.back());
            return;
        }
        // With "--exec echo user/1 scans" all three words land in args.exec and targets stays
        // empty, so this message tells the user where they went.
        if (!args.exec.empty()) {
            throw CommandError(EXIT_USAGE,
                               "no BOX and DIR: --exec took every word after it as its "
                               "arguments; give --exec CMD ARG... last, after the boxes and DIR");
        }
        throw CommandError(EXIT_USAGE,
                           "BOX DIR is required; give the boxes, then the folder, such as "
                           "user/1 polling ~/scans");
    }
};

// A folder named like a box ("user/10", "polling") that does not exist yet is
// a box given where DIR belongs far more often than a folder to create.
void check_folder(const std::string& dir) {
    // The parser serves as a test: a CommandError means the text is no box, which is the good case
    // for a folder, and the check ends there.
    try {
        BoxAddress::parse(dir);
    } catch (const CommandError&) {
        return;
    }
    struct stat seen {};
    // Anything that already exists under that name is accepted. "sync scans user/1" is thus
    // refused while there is no user/1 on disk, and passes once there is.
    if (stat(dir.c_str(), &seen) == 0) return;
    throw CommandError(EXIT_USAGE, "the last argument, " + dir +
                                       ", is a box, but DIR must come last; give the folder "
                                       "after the boxes (./" +
                                       dir + " to mean a folder of that name)");
}

struct SyncCmd : SyncCommandBase {
    std::string fleet;

    void add_options(CLI::App& cmd) override {
        // The shared options have to be added by this call, because the override hides the base's
        // own; without it args would keep its defaults and no BOX or DIR could be given.
        SyncCommandBase::add_options(cmd);
        cmd.add_option("--fleet", fleet,
                       "Sync every [device.NAME] of the TOML FILE (its host, boxes and dir) "
                       "instead of BOX... DIR")
            ->type_name("FILE");
    }
    void run(Context& ctx) override {
        // Decided before check_targets, which would refuse a fleet run for having no BOX and DIR.
        if (!fleet.empty()) return run_fleet(ctx);
        check_targets();
        sync::SyncCommand(ctx.options(), args).sync_once();
    }
    void run_fleet(Context& ctx) {
        // Boxes typed beside --fleet are refused rather than ignored, as nothing below would read
        // them.
        if (!args.targets.empty()) {
            throw CommandError(EXIT_USAGE,
                               "give either --fleet FILE or BOX... DIR, not both; the fleet "
                               "file names each device's boxes and dir");
        }
        std::vector<std::string> warnings;
        // The command line's options and sync arguments go in with the file, and what comes back
        // is the list of devices to sync. Warnings do not stop the run; they are printed before
        // the first device is started.
        const auto devices = sync::read_fleet_file(fleet, ctx.options(), args, warnings);
        for (const std::string& line : warnings) std::cerr << "mfpbox: warning: " << line << '\n';
        sync::sync_fleet(devices);
    }
};

struct WatchCmd : SyncCommandBase {
    void add_options(CLI::App& cmd) override {
        SyncCommandBase::add_options(cmd);
        // From a twentieth of a second to one day; fractions are accepted.
        cmd.add_option("--interval", args.interval_seconds, "Seconds between passes")
            ->check(CLI::Range(0.05, 86400.0))
            ->capture_default_str();
        cmd.add_option("--metrics", args.metrics,
                       "Serve Prometheus metrics at http://HOST:PORT/metrics (loopback unless "
                       "--allow-remote)");
        cmd.add_flag("--allow-remote", args.allow_remote,
                     "Let --metrics listen on an address other machines reach");
    }
    void run(Context& ctx) override {
        // There is no fleet form here, so the boxes and folder are always needed, and they are
        // checked before the first pass begins.
        check_targets();
        sync::SyncCommand(ctx.options(), args).watch();
    }
};

}  // namespace

const CommandTable& sync_commands() {
    static const CommandTable table = {
        {"", "sync", "Store every new document of the boxes in a folder, once",
         make_command<SyncCmd>},
        {"", "watch", "Sync the boxes into a folder again and again, until SIGINT or SIGTERM",
         make_command<WatchCmd>},
    };
    return table;
}

}  // namespace mfpbox
