#pragma once

// Named devices in the configuration file, chosen with -d NAME:
//
//   # ~/.config/mfpbox/config.toml (or $XDG_CONFIG_HOME/mfpbox/config.toml)
//   [device.office]
//   host = "192.0.2.10:8080"
//   namespace = "http://www.example.com/mfp/boxservice"
//   user = "alice"
//   password_command = ["pass", "show", "mfp/office"]   # or password_file = "..."
//   proxy = true
//
// What the command line (or the environment) gives wins over the profile.

#include <CLI/CLI.hpp>
#include <string>

#include "device/options.h"

namespace mfpbox {

// The configuration file's path; empty when neither XDG_CONFIG_HOME nor HOME is set.
std::string config_path();

// When options.device names a profile of the configuration file, fills in
// the device and whatever of the profile the command line did not give.
// Throws CommandError: 64 for a file that cannot be read or parsed, a
// profile without a host, or a file others can read that holds a password.
void apply_profile(const CLI::App& app, GlobalOptions& options);

}  // namespace mfpbox
