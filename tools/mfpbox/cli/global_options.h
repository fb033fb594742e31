#pragma once

// The options every command takes (before or after the command's name), and
// the part of each command's --help that lists them.

#include <CLI/CLI.hpp>

#include "device/options.h"

namespace mfpbox {

void add_global_options(CLI::App& app, GlobalOptions& options);

// Ends the --help of every subcommand of app with the global options and the
// exit codes. Call once every command is declared.
void add_global_options_help(CLI::App& app);

// The checks across options, after parsing. Throws CommandError (usage).
void check_global_options(const GlobalOptions& options);

}  // namespace mfpbox
