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
//   https = true                                        # and pin = "sha256//...", cacert = "FILE"
//
// What the command line (or the environment) gives wins over the profile.

#include <toml++/toml.h>
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "device/options.h"

namespace mfpbox {

// The configuration file's path; empty when neither XDG_CONFIG_HOME nor HOME is set.
std::string config_path();

// The names of the file's [device.NAME] profiles, in the file's order.
std::vector<std::string> profile_names(const toml::table& config);
// The lines that name what the file holds and mfpbox does not know.
std::vector<std::string> config_warnings(const toml::table& config, const std::string& path);

// When options.device names a profile of the configuration file, fills in
// the device and whatever of the profile the command line did not give.
// Unknown keys are named in a warning. A -d NAME that is neither a profile
// nor a host is refused with the profiles' names; a broken file is only a
// warning when -d gives an address. Throws CommandError: 64 for a file that
// cannot be read or parsed, a profile without a host, or a file others can
// read that holds a password; 78 for a file others may change.
void apply_profile(const CLI::App& app, GlobalOptions& options);

}  // namespace mfpbox
