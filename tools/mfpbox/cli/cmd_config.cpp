// mfpbox config check: the configuration file read as every command reads
// it, its profiles listed and what it holds that mfpbox does not know named.

#include <sys/stat.h>

#include <iostream>

#include <string>
#include <vector>

#include "base/exit_code.h"
#include "cli/commands.h"
#include "cli/profile.h"
#include "device/device_profile.h"

namespace mfpbox {

namespace {

// Lists what the configuration file holds and ends in failure when something in it needs mending.
// Each profile becomes a small JSON record, and the warnings gather in a list beside them. Both
// outputs draw on the same records: --json prints records and warnings together, while the text
// form walks the records again and sends the warnings to stderr. Reporting comes before the
// verdict, so the whole listing is out by the time a warning turns into a usage error.
Json profile_json(const std::string& name, const DeviceProfile& p) {
    Json out = {{"name", name}};
    out["host"] = p.host ? Json(*p.host) : Json();
    out["user"] = p.user ? Json(*p.user) : Json();
    // Later tests overwrite earlier ones, so a profile holding both password and password_command
    // is listed as password_command. Only the name of the source goes into the record, never the
    // password itself.
    std::string password = "none (asked)";
    if (p.password) password = "password";
    if (p.password_file) password = "password_file";
    if (!p.password_command.empty()) password = "password_command";
    out["password_from"] = password;
    // A pin or a cacert counts as https even where the https key is absent or false.
    out["https"] = p.https.value_or(false) || p.pin || p.cacert;
    return out;
}

struct ConfigCheckCommand : Command {
    void run(Context& ctx) override {
        const std::string path = config_path();
        struct stat st {};
        // The empty path is tested first, so stat only ever sees a real one; the message then
        // names ~/.config, there being no path to show.
        if (path.empty() || stat(path.c_str(), &st) != 0) {
            throw CommandError(EXIT_USAGE, "no configuration file at " +
                                               (path.empty() ? std::string("~/.config") : path) +
                                               "; write one with [device.NAME] profiles (see "
                                               "mfpbox(1), FILES)");
        }
        const toml::table config = read_config_file(path, "config.toml");
        std::vector<std::string> warnings = config_warnings(config, path);
        Json profiles = Json::array();
        for (const std::string& name : profile_names(config)) {
            std::vector<std::string> unused;
            const DeviceProfile p = read_device_profile(
                *config["device"][name].as_table(), path + " [device." + name + "]", {}, unused);
            // An absent host and an empty one both warn, yet the profile is still listed, so one
            // incomplete profile does not hide the others.
            if (!p.host || p.host->empty()) {
                warnings.push_back(path + " [device." + name + "] has no host");
            }
            profiles.push_back(profile_json(name, p));
        }
        if (ctx.json()) {
            ctx.print_json({{"path", path}, {"profiles", profiles}, {"warnings", warnings}});
        } else {
            ctx.say(path + ": " + std::to_string(profiles.size()) + " profile(s)");
            for (const Json& p : profiles) {
                ctx.say("  " + p["name"].get<std::string>() + ": " +
                        (p["host"].is_null() ? "(no host)" : p["host"].get<std::string>()) +
                        (p["user"].is_null() ? "" : ", user " + p["user"].get<std::string>()) +
                        ", password from " + p["password_from"].get<std::string>() +
                        (p["https"].get<bool>() ? ", https" : ""));
            }
            for (const std::string& line : warnings)
                std::cerr << "mfpbox: warning: " << line << '\n';
        }
        // Thrown last, after either form of output. Two warnings from config_warnings and one
        // profile without a host give "3 warning(s)".
        if (!warnings.empty()) {
            throw CommandError(EXIT_USAGE, std::to_string(warnings.size()) + " warning(s) in " +
                                               path + "; mend the keys named above");
        }
    }
};

}  // namespace

const CommandTable& config_commands() {
    static const CommandTable table = {
        {"", "config", "Check the configuration file", nullptr},
        {"config", "check",
         "Read the configuration file as every command does, list its profiles and name what "
         "it holds that mfpbox does not know",
         make_command<ConfigCheckCommand>},
    };
    return table;
}

}  // namespace mfpbox
