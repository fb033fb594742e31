// sync, watch: a box kept in a folder.

#include "commands.h"
#include "exit_code.h"
#include "sync/sync_command.h"

namespace mfpbox {

namespace {

// Declares what sync and watch have in common, binding each option to a field of args. The caller
// must keep args alive until the command has run, since parsing writes through these references.
void add_sync_options(CLI::App& cmd, sync::SyncArgs& args) {
    // One positional takes boxes and folder together, so at least two words are needed: "user/1
    // user/2 out" is two boxes and the folder "out".
    cmd.add_option("BOX DIR", args.targets,
                   "The boxes (user/NUMBER, fax/NUMBER, polling), then the folder")
        ->required()
        ->expected(2, 1 << 20);
    cmd.add_option("--type", args.type,
                   "pdf or tiff: one file per document; png or jpg: a folder of pages")
        ->check(CLI::IsMember({"pdf", "tiff", "jpg", "png"}))
        ->capture_default_str();
    cmd.add_option("--name", args.name,
                   "File name of a document: {box}, {name}, {date}, {pages} (default {name}.pdf, "
                   "{name}.tiff, or the folder {name})");
    cmd.add_flag("--remove", args.remove,
                 "Remove each document from the box once its file is stored for good");
    cmd.add_flag("--refetch", args.refetch,
                 "Fetch again the documents whose stored file is no longer in DIR");
    cmd.add_option("--jobs", args.jobs, "Documents fetched at once, each on its own connection")
        ->check(CLI::Range(1, 8))
        ->capture_default_str();
    // Takes as many words as follow it, which is why the help asks for it last: a box or folder
    // placed after it would be read as part of the command.
    cmd.add_option("--exec", args.exec,
                   "Run CMD ARG... after each stored document, with its path as the last "
                   "argument (no shell); give it last")
        ->expected(1, 1 << 20);
}

}  // namespace

void add_sync_commands(CLI::App& app, Registry& registry) {
    // Each command has its own SyncArgs, so what is parsed for one does not alter the other's
    // defaults.
    auto sync_args = std::make_shared<sync::SyncArgs>();
    CLI::App* sync_cmd = registry.add(
        app, "sync", "Store every new document of the boxes in a folder, once",
        [sync_args](Context& ctx) { sync::SyncCommand(ctx.options(), *sync_args).sync_once(); });
    add_sync_options(*sync_cmd, *sync_args);

    auto watch_args = std::make_shared<sync::SyncArgs>();
    CLI::App* watch_cmd = registry.add(
        app, "watch", "Sync the boxes into a folder again and again, until SIGINT or SIGTERM",
        [watch_args](Context& ctx) { sync::SyncCommand(ctx.options(), *watch_args).watch(); });
    add_sync_options(*watch_cmd, *watch_args);
    // Only watch has an interval, as sync makes a single pass. The range runs from a twentieth of
    // a second to one day.
    watch_cmd->add_option("--interval", watch_args->interval_seconds, "Seconds between passes")
        ->check(CLI::Range(0.05, 86400.0))
        ->capture_default_str();
}

}  // namespace mfpbox
