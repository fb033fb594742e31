/*
 * Reads and extends the text file that records each device's https key. Devices are looked up
 * under a normalised host and port, and the first matching line gives the pin and its line number.
 * New entries go at the end of the file, which is synced before the line number is returned. Both
 * paths check that nobody else may change the file before they use its contents.
 */
#include "device/known_devices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "base/exit_code.h"
#include "device/guarded_file.h"

namespace mfpbox {

namespace {

// Examples: "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".".
std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string(slash == 0 ? "/" : ".")
                                                    : path.substr(0, slash);
}

// mkdir -p with 0700 for the levels it makes.
bool make_directories(const std::string& dir) {
    // Starts at 1 to step over a leading slash; "/a/b" makes "/a", then "/a/b". A level that
    // exists already is fine, and on failure errno is left for the caller's message.
    for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos == dir.size() || dir[pos] == '/') {
            if (mkdir(dir.substr(0, pos).c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

}  // namespace

std::string KnownDevices::default_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is passed over as if unset, so the store does not depend on the
    // current directory.
    if (config != nullptr && config[0] == '/') return std::string(config) + "/mfpbox/known_devices";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        throw CommandError(EXIT_USAGE,
                           "cannot find known_devices: neither XDG_CONFIG_HOME nor HOME is set; "
                           "set one, or give --pin or --cacert");
    }
    return std::string(home) + "/.config/mfpbox/known_devices";
}

std::string KnownDevices::key_of(const std::string& device) {
    // The port follows the last colon, except inside an IPv6 address's
    // brackets ("[::1]" has none).
    const std::size_t close = device.rfind(']');
    const std::size_t last = device.rfind(':');
    // In "[::1]" the last colon is at 2 and the bracket at 4, so no port is found and the key is
    // "[::1]:443". In "[::1]:8443" the colon at 5 follows the bracket, so 8443 is the port.
    // "Printer:631" becomes "printer:631".
    const std::size_t colon = close != std::string::npos && last < close ? std::string::npos : last;
    std::string host = colon == std::string::npos ? device : device.substr(0, colon);
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string port = colon == std::string::npos ? "443" : device.substr(colon + 1);
    return host + ":" + port;
}

namespace {

// The whole file read from fd; false on a read error.
bool read_all(int fd, std::string& text) {
    char buffer[4096];
    for (off_t at = 0;;) {
        // Reads at its own offset, so it starts at the beginning whatever the descriptor's
        // position.
        const ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

// Closes the store however its reading or writing ends.
struct OpenFile {
    explicit OpenFile(int descriptor) : fd(descriptor) {}
    ~OpenFile() {
        if (fd >= 0) close(fd);
    }
    // A copy would close the same descriptor twice.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    const int fd;
};

// "HOST:PORT" of a line, as key_of makes it: a host typed in capitals by
// hand is the same host.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::optional<KnownDevices::Entry> KnownDevices::find(const std::string& key) const {
    // Checks the path by name, which also covers a store not made yet; check_open then checks the
    // file that was really opened.
    check_guarded_path(path_, "known_devices");
    const OpenFile file(open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0 && errno == ENOENT) return std::nullopt;
    if (file.fd >= 0) check_open(file.fd);
    std::string text;
    if (file.fd < 0 || !read_all(file.fd, text)) {
        throw CommandError(EXIT_CONFIG, "cannot read " + path_ + ": " + std::strerror(errno) +
                                            "; check its permissions");
    }
    std::istringstream in(text);
    std::string line;
    // Skipped lines are counted too, so the number matches what an editor shows.
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        std::istringstream fields(line);
        std::string device;
        std::string pin;
        std::string extra;
        if (!(fields >> device) || device[0] == '#') continue;
        // A line must hold exactly two fields, the second starting with sha256//; a third word is
        // refused. Lines after the match are not reached, so a bad one there goes unnoticed.
        if (!(fields >> pin) || (fields >> extra) || pin.rfind("sha256//", 0) != 0) {
            throw CommandError(EXIT_CONFIG, path_ + " line " + std::to_string(number) +
                                                " is not \"HOST:PORT sha256//...\"; correct or "
                                                "remove that line");
        }
        // The first match wins, so a second line for the same device has no effect.
        if (lower(device) == lower(key)) return Entry{pin, number};
    }
    return std::nullopt;
}

void KnownDevices::check_open(int fd) const { check_guarded_file(fd, path_, "known_devices"); }

// Does not look for an existing entry: call it only after find returned none, since find would
// keep returning the older line.
std::size_t KnownDevices::add(const std::string& key, const std::string& pin) const {
    // Builds the error without throwing it, so each use below reads as a throw.
    const auto fail = [&](const std::string& what) {
        return CommandError(EXIT_CANT_CREATE, "cannot record the device's key in " + path_ + ": " +
                                                  what + "; check the directory, or give --pin");
    };
    if (!make_directories(parent_of(path_))) throw fail(std::strerror(errno));
    // Appended to, never written anew: the lines before stay as they were.
    const OpenFile file(
        open(path_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
    // O_NOFOLLOW makes the open fail when the store's own name is a symbolic link, so nothing is
    // appended through one.
    if (file.fd < 0) throw fail(std::strerror(errno));
    check_open(file.fd);
    std::string text;
    // The old text is needed for the line count and to see how the last line ends, hence O_RDWR
    // above.
    if (!read_all(file.fd, text)) throw fail(std::strerror(errno));
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    // A last line left without its end by hand is ended first.
    const bool ends_in_newline = text.empty() || text.back() == '\n';
    const std::string entry = (ends_in_newline ? "" : "\n") + key + " " + pin + "\n";
    if (write(file.fd, entry.data(), entry.size()) != static_cast<ssize_t>(entry.size()) ||
        fsync(file.fd) != 0) {
        throw fail(std::strerror(errno));
    }
    return lines + (ends_in_newline ? 1 : 2);
}

}  // namespace mfpbox
