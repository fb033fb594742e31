/*
 * Merges a named device from the configuration file into options that are already parsed.
 * apply_profile looks up the text of -d among the file's profiles and hands a match to fill_from,
 * which replaces the device with the profile's host and copies further settings. It must run after
 * CLI11 has parsed, because the option counts tell which settings the user gave. A text that
 * matches no profile stays as the host if it looks like an address or resolves.
 */
#include "cli/profile.h"

#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "base/exit_code.h"
#include "device/device_profile.h"
#include "term/terminal_text.h"

namespace mfpbox {

namespace {

// CLI11 also counts a value taken from an option's environment variable, so that beats the profile
// too. get_option throws for an undeclared name, so the names passed by fill_from must match the
// declared options.
bool given(const CLI::App& app, const char* option) { return app.get_option(option)->count() > 0; }

void warn(const std::string& line) { std::cerr << "mfpbox: warning: " << printable(line) << '\n'; }

// A password in a file others may read is no secret: the file is refused.
void check_private(const std::string& path, const std::string& where) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return;
    // Mode 0640 or 0644 is refused, 0600 passes.
    if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        throw CommandError(EXIT_USAGE, where + " holds a password and others can read " + path +
                                           "; chmod 600 " + path +
                                           ", or use password_command or password_file");
    }
}

// A -d text that can only be an address, never a profile's name.
bool reads_as_host(const std::string& device) {
    return device.find_first_of(".:[") != std::string::npos || device == "localhost";
}

bool resolves(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Only success matters here, so the address list is freed at once. The call can block while
    // the name is looked up, which is why apply_profile tries it last.
    const int failed = getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (found != nullptr) freeaddrinfo(found);
    return failed == 0;
}

void fill_from(const DeviceProfile& p, const std::string& path, const std::string& where,
               const CLI::App& app, GlobalOptions& options) {
    if (!p.host || p.host->empty()) {
        throw CommandError(EXIT_USAGE, where + " has no host; add host = \"HOST[:PORT]\"");
    }
    // The profile's password sources belong to its user: another -u NAME
    // gets its password from the command line, the environment or the prompt.
    const bool own_user = !given(app, "--user") || (p.user && *p.user == options.user);
    // With user = "alice" in the profile, -u alice keeps the profile's password sources and -u bob
    // drops them, while host and proxy still apply. A profile without a user also drops them once
    // -u is given. The file's mode is checked even when the password goes unused, since others
    // could read it all the same.
    if (p.password) {
        check_private(path, where);
        if (own_user && !given(app, "--password-file")) options.profile_password = *p.password;
    }
    // The name must be saved before the next line overwrites it with the host.
    options.profile = options.device;
    options.device = *p.host;
    if (p.ns && !given(app, "--namespace")) options.ns = *p.ns;
    if (p.user && !given(app, "--user")) options.user = *p.user;
    if (p.password_file && own_user && !given(app, "--password-file")) {
        options.password_file = *p.password_file;
    }
    if (!p.password_command.empty() && own_user) options.password_command = p.password_command;
    if (p.password_command_seconds) options.password_command_seconds = *p.password_command_seconds;
    if (p.proxy && !given(app, "--proxy")) options.proxy = *p.proxy;
    if (p.https && !given(app, "--https")) options.https = *p.https;
    if (p.pin && !given(app, "--pin")) options.pin = *p.pin;
    if (p.cacert && !given(app, "--cacert")) options.cacert = *p.cacert;
}

}  // namespace

std::string config_path() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored and HOME is used instead.
    if (xdg != nullptr && *xdg == '/') return std::string(xdg) + "/mfpbox/config.toml";
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return "";
    return std::string(home) + "/.config/mfpbox/config.toml";
}

std::vector<std::string> profile_names(const toml::table& config) {
    std::vector<std::string> names;
    if (const toml::table* devices = config["device"].as_table()) {
        for (const auto& [name, value] : *devices) {
            // Plain values directly under [device] are skipped, so callers may dereference
            // as_table() for each name returned.
            if (value.is_table()) names.emplace_back(name.str());
        }
    }
    return names;
}

std::vector<std::string> config_warnings(const toml::table& config, const std::string& path) {
    std::vector<std::string> warnings;
    for (const auto& [key, value] : config) {
        (void)value;
        if (key.str() == "device") continue;
        const std::string near = closest_word(std::string(key.str()), {"device"});
        warnings.push_back(path + ": unknown key \"" + std::string(key.str()) + "\" ignored" +
                           (near.empty() ? "" : " (did you mean \"" + near + "\"?)"));
    }
    for (const std::string& name : profile_names(config)) {
        // Called just for the warnings it appends; the profile it returns is dropped.
        read_device_profile(*config["device"][name].as_table(), path + " [device." + name + "]", {},
                            warnings);
    }
    return warnings;
}

void apply_profile(const CLI::App& app, GlobalOptions& options) {
    // With --emulator or no device there is nothing to look up, and the file is not even read, so
    // a broken one cannot get in the way.
    if (options.device.empty() || options.emulator) return;
    const std::string path = config_path();
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return;
    toml::table config;
    try {
        config = read_config_file(path, "config.toml");
    } catch (const CommandError& e) {
        // A broken file does not stand between the user and a device named
        // by its address.
        if (!reads_as_host(options.device)) throw;
        warn(e.report().line() + " (not read: -d " + options.device + " names no profile)");
        return;
    }
    const toml::table* profile = config["device"][options.device].as_table();
    if (profile == nullptr) {
        // The profile lookup came first, so a profile "office" wins over a host of that name.
        // Returning here leaves options.device unchanged, to be used as the host. The cheap text
        // test runs before the name lookup.
        if (reads_as_host(options.device) || resolves(options.device)) return;
        const std::vector<std::string> names = profile_names(config);
        const std::string near = closest_word(options.device, names);
        std::string listed;
        for (const std::string& name : names) listed += (listed.empty() ? "" : ", ") + name;
        throw CommandError(EXIT_USAGE, "-d " + options.device + ": no profile of that name in " +
                                           path + ", and no host of that name; " +
                                           (near.empty() ? "" : "did you mean " + near + "? ") +
                                           (listed.empty() ? "the file has no [device.NAME] profile"
                                                           : "its profiles: " + listed));
    }
    const std::string where = path + " [device." + options.device + "]";
    std::vector<std::string> warnings;
    const DeviceProfile read = read_device_profile(*profile, where, {}, warnings);
    // Printed before fill_from, which may throw: a misspelt host key is then named ahead of the
    // error about the missing host.
    for (const std::string& line : warnings) warn(line);
    fill_from(read, path, where, app, options);
}

}  // namespace mfpbox
