#pragma once

// The commands of mfpbox. Each add_* function declares its subcommands on
// the program's CLI11 app and registers what runs when one was chosen.

#include <CLI/CLI.hpp>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "options.h"
#include "session.h"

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
    // Prints the one JSON document of the command on standard output.
    void print_json(const Json& document) const { std::cout << document.dump(2) << '\n'; }
    // A line for people on standard output (nothing with --json or -q).
    void say(const std::string& line) const {
        if (!options_.json && !options_.quiet) std::cout << line << '\n';
    }

  private:
    const GlobalOptions& options_;
    std::unique_ptr<Session> session_;
};

class Registry {
  public:
    using Run = std::function<void(Context&)>;

    // A subcommand of parent, with the exit code table in its help.
    CLI::App* add(CLI::App& parent, const std::string& name, const std::string& description,
                  Run run);
    // The command chosen on the command line, or nullptr.
    const Run* chosen() const;

  private:
    std::vector<std::pair<CLI::App*, Run>> commands_;
};

// Prints the entries of a removal ({"item", "remove_result"}) and throws the
// refused error when some were not removed.
void print_removed(Context& ctx, const std::string& what, const Json& entries, bool has_error);

void add_listing_commands(CLI::App& app, Registry& registry);
void add_box_commands(CLI::App& app, Registry& registry);
void add_doc_commands(CLI::App& app, Registry& registry);
void add_transfer_commands(CLI::App& app, Registry& registry);
void add_proxy_commands(CLI::App& app, Registry& registry);
void add_tour_command(CLI::App& app, Registry& registry);
void add_serve_command(CLI::App& app, Registry& registry);

}  // namespace mfpbox
