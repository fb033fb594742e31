/*
 * Turns a hand-written TOML file into checked settings in two separate steps. The first opens the
 * file, has its guard checked and parses it; the second takes one table, chosen by the caller, and
 * fills a DeviceProfile from it. An absent key leaves its field empty, so that "not given" stays
 * distinct from false or an empty text. A value of the wrong kind throws a usage error, while an
 * unknown key only adds a warning, with the nearest known key as a hint.
 */
#include "device/device_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "base/exit_code.h"
#include "device/guarded_file.h"

namespace mfpbox {

namespace {

std::optional<std::string> text_of(const toml::table& table, const char* key,
                                   const std::string& where) {
    // Absent and wrong are kept apart: a missing key gives nullopt, but a key that holds something
    // other than a text throws.
    const toml::node* node = table.get(key);
    if (node == nullptr) return std::nullopt;
    if (const auto text = node->value<std::string>()) return text;
    throw CommandError(EXIT_USAGE, where + ": " + key + " must be a text in quotes; mend the file");
}

std::optional<bool> flag_of(const toml::table& table, const char* key, const std::string& where) {
    const toml::node* node = table.get(key);
    if (node == nullptr) return std::nullopt;
    // The result is an optional holding the flag, so a key set to false still counts as given.
    if (const auto on = node->value<bool>()) return on;
    throw CommandError(EXIT_USAGE, where + ": " + key + " must be true or false; mend the file");
}

// A command as an argument vector: an array of texts, or one text split at
// blanks (no shell reads it: no quotes, variables or pipes).
std::vector<std::string> command_of(const toml::node& node, const std::string& where) {
    std::vector<std::string> argv;
    if (const auto text = node.value<std::string>()) {
        std::istringstream words(*text);
        // "pass show mfp" becomes three words. Quote characters are not special and stay part of
        // their word.
        for (std::string word; words >> word;) argv.push_back(word);
    } else if (const toml::array* array = node.as_array()) {
        for (const toml::node& item : *array) {
            const auto word = item.value<std::string>();
            if (!word) break;
            argv.push_back(*word);
        }
        // An item that is not a text ended the loop early, so the sizes differ: ["pass", 3] leaves
        // one word for two items. Clearing the list refuses the whole command rather than running
        // a shortened one.
        if (argv.size() != array->size()) argv.clear();
    }
    // Reached by a blank text, an empty array, an array with a wrong item and a value of another
    // type. The result is thus never empty.
    if (argv.empty()) {
        throw CommandError(EXIT_USAGE, where +
                                           ": password_command must be a list of texts, such as "
                                           "[\"pass\", \"show\", \"mfp\"]; mend the file");
    }
    return argv;
}

// "~/FILE" is FILE in the home directory, as a shell would read it: the
// file is written by hand, and no shell expands it.
std::string expand_home(const std::string& path) {
    const char* home = std::getenv("HOME");
    if (path.rfind("~/", 0) != 0 || home == nullptr || *home == '\0') return path;
    // Dropping only the "~" keeps the slash: with HOME set to /home/x, "~/pw" gives "/home/x/pw".
    // A bare "~" or "~name/pw" stays as written, as does any path when HOME is unset or empty.
    return std::string(home) + path.substr(1);
}

std::optional<std::string> path_of(const toml::table& table, const char* key,
                                   const std::string& where) {
    const std::optional<std::string> text = text_of(table, key, where);
    if (!text) return text;
    return expand_home(*text);
}

std::optional<double> seconds_of(const toml::table& table, const std::string& where) {
    const toml::node* limit = table.get("password_command_timeout");
    if (limit == nullptr) return std::nullopt;
    // An integer is accepted as well, so 30 and 30.0 mean the same.
    const auto seconds = limit->value<double>();
    // Written as a negated range so that nan, which TOML allows, is refused too: both of its
    // comparisons are false.
    if (!seconds || !(*seconds >= 0.1 && *seconds <= 3600)) {
        throw CommandError(EXIT_USAGE, where +
                                           ": password_command_timeout must be a number of "
                                           "seconds from 0.1 to 3600; mend the file");
    }
    return seconds;
}

// Counts the single-character insertions, deletions and replacements that turn a into b, comparing
// bytes, so case matters. One row is enough: after round i, row[j] is the distance from the first
// i characters of a to the first j of b. For "usr" and "user" the row starts as 0 1 2 3 4 and ends
// as 3 2 1 1 1, so the distance is 1.
std::size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is saved before it is overwritten, because the next column needs it
            // as its diagonal.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

// Must match the keys that read_device_profile() reads. A key read there but missing here would be
// called ignored although it took effect; one listed here but not read would pass without a
// warning.
const std::vector<std::string>& profile_keys() {
    static const std::vector<std::string> keys = {"host",
                                                  "namespace",
                                                  "user",
                                                  "password",
                                                  "password_file",
                                                  "password_command",
                                                  "password_command_timeout",
                                                  "proxy",
                                                  "https",
                                                  "pin",
                                                  "cacert"};
    return keys;
}

std::string closest_word(const std::string& word, const std::vector<std::string>& known) {
    std::string best;
    // One more than the largest distance accepted, as the test below is strict. It also lets the
    // earlier word win a tie: "pot" is two edits from both "host" and "pin", and "host" is listed
    // first.
    std::size_t best_distance = 3;
    for (const std::string& candidate : known) {
        const std::size_t d = edit_distance(word, candidate);
        if (d < best_distance) {
            best = candidate;
            best_distance = d;
        }
    }
    return best;
}

DeviceProfile read_device_profile(const toml::table& table, const std::string& where,
                                  const std::vector<std::string>& also,
                                  std::vector<std::string>& warnings) {
    std::vector<std::string> known = profile_keys();
    // The caller's own keys are neither warned about nor left out of the hints.
    known.insert(known.end(), also.begin(), also.end());
    for (const auto& [key, value] : table) {
        (void)value;
        const std::string name(key.str());
        if (std::find(known.begin(), known.end(), name) != known.end()) continue;
        const std::string near = closest_word(name, known);
        std::string hint = near.empty() ? "" : " (did you mean \"" + near + "\"?)";
        // "port" is two edits from "host", so the general hint would suggest that key without
        // saying how to write the port.
        if (name == "port") hint = " (the port goes in host = \"HOST:PORT\")";
        warnings.push_back(where + ": unknown key \"" + name + "\" ignored" + hint);
    }
    DeviceProfile p;
    p.host = text_of(table, "host", where);
    p.ns = text_of(table, "namespace", where);
    p.user = text_of(table, "user", where);
    p.password = text_of(table, "password", where);
    p.password_file = path_of(table, "password_file", where);
    // command_of() throws rather than return an empty list, so an empty password_command means the
    // key was absent.
    if (const toml::node* command = table.get("password_command")) {
        p.password_command = command_of(*command, where);
    }
    p.password_command_seconds = seconds_of(table, where);
    p.proxy = flag_of(table, "proxy", where);
    p.https = flag_of(table, "https", where);
    p.pin = text_of(table, "pin", where);
    p.cacert = path_of(table, "cacert", where);
    return p;
}

namespace {

// The file as read from one descriptor, refused first when someone else
// may change it: a profile names the command that prints the password.
std::string read_guarded(const std::string& path, const std::string& what) {
    // The guard checks this descriptor and the text is read from it too, so the file checked is
    // the file read even if the path is replaced in between.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw CommandError(EXIT_USAGE, "cannot read " + path + ": " + std::strerror(errno) +
                                           "; check its permissions");
    }
    std::string text;
    try {
        check_guarded_file(fd, path, what);
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
            // A read broken off by a signal is tried again; nothing was added to the text, and the
            // loop's condition makes the next call.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                throw CommandError(EXIT_USAGE, "cannot read " + path + ": " + std::strerror(errno) +
                                                   "; check the file");
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
    } catch (...) {
        // Covers a refusal by the guard as well as a failed read; the descriptor stays owned by
        // this function throughout.
        close(fd);
        throw;
    }
    close(fd);
    return text;
}

}  // namespace

toml::table read_config_file(const std::string& path, const std::string& what) {
    // Outside the try block, so the guard's and the reader's errors reach the caller unchanged;
    // only parse errors are reworded with their line.
    const std::string text = read_guarded(path, what);
    try {
        return toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        throw CommandError(EXIT_USAGE, path + " line " + std::to_string(e.source().begin.line) +
                                           ": " + std::string(e.description()) +
                                           "; mend the file (it is TOML)");
    }
}

}  // namespace mfpbox
