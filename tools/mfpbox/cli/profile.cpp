#include "cli/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "base/exit_code.h"
#include "device/guarded_file.h"

namespace mfpbox {

namespace {

bool given(const CLI::App& app, const char* option) { return app.get_option(option)->count() > 0; }

std::optional<std::string> text_of(const toml::table& profile, const char* key,
                                   const std::string& where) {
    const toml::node* node = profile.get(key);
    if (node == nullptr) return std::nullopt;
    if (const auto text = node->value<std::string>()) return text;
    throw CommandError(EXIT_USAGE, where + ": " + key + " must be a text in quotes; mend the file");
}

// A command as an argument vector: an array of texts, or one text split at
// blanks (no shell reads it: no quotes, variables or pipes).
std::vector<std::string> command_of(const toml::node& node, const std::string& where) {
    std::vector<std::string> argv;
    if (const auto text = node.value<std::string>()) {
        std::istringstream words(*text);
        for (std::string word; words >> word;) argv.push_back(word);
    } else if (const toml::array* array = node.as_array()) {
        for (const toml::node& item : *array) {
            const auto word = item.value<std::string>();
            if (!word) break;
            argv.push_back(*word);
        }
        if (argv.size() != array->size()) argv.clear();
    }
    if (argv.empty()) {
        throw CommandError(EXIT_USAGE, where +
                                           ": password_command must be a list of texts, such as "
                                           "[\"pass\", \"show\", \"mfp\"]; mend the file");
    }
    return argv;
}

// "~/FILE" in a profile is FILE in the home directory, as a shell would
// read it: the file is written by hand, and no shell expands it.
std::string expand_home(const std::string& path) {
    const char* home = std::getenv("HOME");
    if (path.rfind("~/", 0) != 0 || home == nullptr || *home == '\0') return path;
    return std::string(home) + path.substr(1);
}

// The file as read from one descriptor, refused first when someone else
// may change it: a profile names the command that prints the password.
std::string read_config(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw CommandError(EXIT_USAGE, "cannot read " + path + ": " + std::strerror(errno) +
                                           "; check its permissions");
    }
    std::string text;
    try {
        check_guarded_file(fd, path, "config.toml");
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                throw CommandError(EXIT_USAGE, "cannot read " + path + ": " + std::strerror(errno) +
                                                   "; check the file");
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
    } catch (...) {
        close(fd);
        throw;
    }
    close(fd);
    return text;
}

toml::table parse_config(const std::string& path) {
    const std::string text = read_config(path);
    try {
        return toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        throw CommandError(EXIT_USAGE, path + " line " + std::to_string(e.source().begin.line) +
                                           ": " + std::string(e.description()) +
                                           "; mend the file (it is TOML)");
    }
}

// A password in a file others may read is no secret: the file is refused.
void check_private(const std::string& path, const std::string& where) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return;
    if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        throw CommandError(EXIT_USAGE, where + " holds a password and others can read " + path +
                                           "; chmod 600 " + path +
                                           ", or use password_command or password_file");
    }
}

void fill_from(const toml::table& profile, const std::string& path, const CLI::App& app,
               GlobalOptions& options) {
    const std::string where = path + " [device." + options.device + "]";
    const std::optional<std::string> host = text_of(profile, "host", where);
    if (!host || host->empty()) {
        throw CommandError(EXIT_USAGE, where + " has no host; add host = \"HOST[:PORT]\"");
    }
    // The profile's password sources belong to its user: another -u NAME
    // gets its password from the command line, the environment or the prompt.
    const std::optional<std::string> user = text_of(profile, "user", where);
    const bool own_user = !given(app, "--user") || (user && *user == options.user);
    if (const auto password = text_of(profile, "password", where)) {
        check_private(path, where);
        if (own_user && !given(app, "--password-file")) options.profile_password = *password;
    }
    options.profile = options.device;
    options.device = *host;
    if (const auto ns = text_of(profile, "namespace", where); ns && !given(app, "--namespace")) {
        options.ns = *ns;
    }
    if (user && !given(app, "--user")) options.user = *user;
    if (const auto file = text_of(profile, "password_file", where);
        file && own_user && !given(app, "--password-file")) {
        options.password_file = expand_home(*file);
    }
    if (const toml::node* command = profile.get("password_command"); command && own_user) {
        options.password_command = command_of(*command, where);
    }
    if (const toml::node* limit = profile.get("password_command_timeout")) {
        const auto seconds = limit->value<double>();
        if (!seconds || !(*seconds >= 0.1 && *seconds <= 3600)) {
            throw CommandError(EXIT_USAGE, where +
                                               ": password_command_timeout must be a number of "
                                               "seconds from 0.1 to 3600; mend the file");
        }
        options.password_command_seconds = *seconds;
    }
    if (const toml::node* proxy = profile.get("proxy"); proxy && !given(app, "--proxy")) {
        const auto on = proxy->value<bool>();
        if (!on) throw CommandError(EXIT_USAGE, where + ": proxy must be true or false");
        options.proxy = *on;
    }
}

}  // namespace

std::string config_path() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && *xdg == '/') return std::string(xdg) + "/mfpbox/config.toml";
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return "";
    return std::string(home) + "/.config/mfpbox/config.toml";
}

void apply_profile(const CLI::App& app, GlobalOptions& options) {
    if (options.device.empty() || options.emulator) return;
    const std::string path = config_path();
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return;
    const toml::table config = parse_config(path);
    const toml::table* devices = config["device"].as_table();
    const toml::table* profile =
        devices != nullptr ? (*devices)[options.device].as_table() : nullptr;
    // A name without a profile is a host name.
    if (profile == nullptr) return;
    fill_from(*profile, path, app, options);
}

}  // namespace mfpbox
