#pragma once

// The commands of mfpbox. Each subcommand is one struct: its options, which
// it declares on its CLI11 app, and its run. Every command file lists its
// commands in one table of CommandEntry; the program registers the entries
// of every table (commands.cpp), so a new command file adds one table.

#include <CLI/CLI.hpp>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "device/options.h"
#include "device/output_files.h"
#include "device/session.h"

namespace mfpbox {

using Json = nlohmann::ordered_json;

// What a command runs with: the global options, the device session (opened
// on first use) and the output.
class Context {
  public:
    explicit Context(const GlobalOptions& options) : options_(options) {}

    const GlobalOptions& options() const { return options_; }
    Session& session() {
        if (!session_) session_ = std::make_unique<Session>(options_);
        return *session_;
    }
    bool json() const { return options_.json; }
    // Prints the one JSON document of the command on standard output (bytes
    // that are no UTF-8 replaced).
    void print_json(const Json& document) const {
        std::cout << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    }
    // A line for people on standard output (nothing with --json or -q), its
    // control bytes escaped.
    void say(const std::string& line) const;

  private:
    const GlobalOptions& options_;
    std::unique_ptr<Session> session_;
};

// One subcommand: the options it takes and what it does once chosen.
class Command {
  public:
    virtual ~Command() = default;
    // Declares the command's options and arguments on its app, bound to
    // members of the command.
    virtual void add_options(CLI::App& cmd) { (void)cmd; }
    virtual void run(Context& ctx) = 0;
};

template <typename T>
std::unique_ptr<Command> make_command() {
    return std::make_unique<T>();
}

// A line of a command table. A group (make == nullptr) is a command that
// only holds subcommands, such as "box"; it is listed before its members.
struct CommandEntry {
    std::string group;  // "" for a command of the program itself, else its group ("box")
    std::string name;
    std::string description;
    std::unique_ptr<Command> (*make)() = nullptr;
};

using CommandTable = std::vector<CommandEntry>;

// The tables of the command files.
const CommandTable& listing_commands();   // users, boxes, docs
const CommandTable& box_commands();       // box ...
const CommandTable& doc_commands();       // doc ...
const CommandTable& transfer_commands();  // get, preview, thumbs
const CommandTable& proxy_commands();     // proxy explain
const CommandTable& tour_commands();      // tour
const CommandTable& sync_commands();      // sync, watch
const CommandTable& serve_commands();     // serve
const CommandTable& help_commands();      // help
const CommandTable& config_commands();    // config check

// Every command of the program, registered on the app from the tables.
class Registry {
  public:
    // Declares every command of every table on app.
    explicit Registry(CLI::App& app);
    // The command chosen on the command line, or nullptr.
    Command* chosen() const;

  private:
    void add(CLI::App& app, const CommandEntry& entry);

    std::vector<std::pair<CLI::App*, std::unique_ptr<Command>>> commands_;
};

// -o, --output-dir, --numbered, --no-clobber and --overwrite of the commands
// that save files.
struct OutputOptions {
    std::string output;      // -o: FILE, DIR or -
    std::string output_dir;  // --output-dir
    bool numbered = false;
    bool no_clobber = false;
    bool overwrite = false;

    void add_to(CLI::App& cmd, const std::string& what);
    OutputFiles::Clobber clobber() const;
    bool to_stdout() const { return output == "-"; }
    // Refuses -o - with --json, or onto a terminal. Throws CommandError (usage).
    void check(const Context& ctx) const;
    // Where the files go; one_file: whether the command makes one file only.
    // Throws CommandError (usage) for -o - or -o FILE when it makes several.
    OutputTarget target(bool one_file, const std::string& several) const;
};

// "saved PATH" for each file of {"files": [...]} (or the JSON document).
void print_files(Context& ctx, const Json& files);
// fetch's files; when it is interrupted, says which files were saved before.
Json saving_files(Context& ctx, OutputFiles& out, const std::function<Json()>& fetch);

// --yes and --dry-run of the commands that remove.
struct RemovalOptions {
    bool yes = false;
    bool dry_run = false;

    void add_to(CLI::App& cmd);
    // With --dry-run, lists what would be removed ("would remove " + prefix
    // + item; {"would_remove": items} with --json) and returns false; else
    // whether to go ahead (confirm.h), saying "nothing removed" when not.
    bool go_ahead(Context& ctx, const std::vector<std::string>& items, const std::string& prefix,
                  const std::string& question, const std::string& command) const;
};

// Prints the entries of a removal ({"item", "remove_result"}) and throws the
// refused error when some were not removed.
void print_removed(Context& ctx, const std::string& what, const Json& entries, bool has_error);

}  // namespace mfpbox
