#include "cli/commands.h"

#include "base/exit_code.h"
#include "term/confirm.h"
#include "term/terminal_text.h"

namespace mfpbox {

namespace {

// The tables of every command file, in the order --help lists them.
const CommandTable& (*const kTables[])() = {
    listing_commands, box_commands,  doc_commands,   transfer_commands, proxy_commands,
    tour_commands,    sync_commands, serve_commands, config_commands,   help_commands,
};

}  // namespace

void Context::say(const std::string& line) const {
    if (!options_.json && !options_.quiet) std::cout << printable(line) << '\n';
}

void RemovalOptions::add_to(CLI::App& cmd) {
    cmd.add_flag("-y,--yes", yes, "Remove without asking");
    cmd.add_flag("--dry-run", dry_run, "List what would be removed, and remove nothing");
}

bool RemovalOptions::go_ahead(Context& ctx, const std::vector<std::string>& items,
                              const std::string& prefix, const std::string& question,
                              const std::string& command) const {
    if (dry_run) {
        if (ctx.json()) {
            ctx.print_json({{"would_remove", items}});
            return false;
        }
        for (const std::string& item : items) ctx.say("would remove " + prefix + item);
        ctx.say("(--dry-run: nothing removed)");
        return false;
    }
    if (confirm(question, yes, command)) return true;
    ctx.say("nothing removed");
    return false;
}

Registry::Registry(CLI::App& app) {
    for (const auto& table : kTables) {
        for (const CommandEntry& entry : table()) add(app, entry);
    }
}

void Registry::add(CLI::App& app, const CommandEntry& entry) {
    CLI::App* parent = entry.group.empty() ? &app : app.get_subcommand(entry.group);
    CLI::App* cmd = parent->add_subcommand(entry.name, entry.description);
    cmd->footer(exit_code_help());
    if (entry.make == nullptr) {
        cmd->require_subcommand(1);
        return;
    }
    std::unique_ptr<Command> command = entry.make();
    command->add_options(*cmd);
    commands_.emplace_back(cmd, std::move(command));
}

Command* Registry::chosen() const {
    for (const auto& [app, command] : commands_) {
        if (app->parsed()) return command.get();
    }
    return nullptr;
}

}  // namespace mfpbox
