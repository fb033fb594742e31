#pragma once

// A device's settings as a configuration file gives them: a [device.NAME]
// table of config.toml (a profile), or of a fleet file. Reads the keys every
// such table shares and names the ones it does not know, with the closest
// known key, so that "usr" or "port" do not pass silently.

#include <toml++/toml.h>

#include <optional>
#include <string>
#include <vector>

namespace mfpbox {

struct DeviceProfile {
    std::optional<std::string> host;  // HOST[:PORT]
    std::optional<std::string> ns;
    std::optional<std::string> user;
    std::optional<std::string> password;       // only in a file its owner alone reads
    std::optional<std::string> password_file;  // "~/" expanded
    std::vector<std::string> password_command;
    std::optional<double> password_command_seconds;
    std::optional<bool> proxy;
    std::optional<bool> https;
    std::optional<std::string> pin;
    std::optional<std::string> cacert;  // "~/" expanded
};

// The keys of a profile, in the order a listing shows them.
const std::vector<std::string>& profile_keys();

// Reads a profile from table. `where` names it in messages ("FILE
// [device.office]"); keys in `also` are taken by the caller (a fleet's
// "boxes"). Unknown keys are added to `warnings` as lines to print. Throws
// CommandError (usage) for a key of the wrong kind.
DeviceProfile read_device_profile(const toml::table& table, const std::string& where,
                                  const std::vector<std::string>& also,
                                  std::vector<std::string>& warnings);

// The known word closest to `word` (at most two edits away), or "".
std::string closest_word(const std::string& word, const std::vector<std::string>& known);

// A configuration file read from one descriptor (refused first when someone
// else may change it) and parsed. Throws CommandError (usage, or 78 for the
// file's guard) with the line of a parse error.
toml::table read_config_file(const std::string& path, const std::string& what);

}  // namespace mfpbox
