#include "device/known_devices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/exit_code.h"

namespace mfpbox {

namespace {

std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string(slash == 0 ? "/" : ".")
                                                    : path.substr(0, slash);
}

// mkdir -p with 0700 for the levels it makes.
bool make_directories(const std::string& dir) {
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
    const std::size_t colon = close != std::string::npos && last < close ? std::string::npos : last;
    std::string host = colon == std::string::npos ? device : device.substr(0, colon);
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string port = colon == std::string::npos ? "443" : device.substr(colon + 1);
    return host + ":" + port;
}

std::optional<KnownDevices::Entry> KnownDevices::find(const std::string& key) const {
    std::ifstream in(path_);
    if (!in) {
        if (errno == ENOENT) return std::nullopt;
        throw CommandError(EXIT_CONFIG, "cannot read " + path_ + ": " + std::strerror(errno) +
                                            "; check its permissions");
    }
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        std::istringstream fields(line);
        std::string device;
        std::string pin;
        std::string extra;
        if (!(fields >> device) || device[0] == '#') continue;
        if (!(fields >> pin) || (fields >> extra) || pin.rfind("sha256//", 0) != 0) {
            throw CommandError(EXIT_CONFIG, path_ + " line " + std::to_string(number) +
                                                " is not \"HOST:PORT sha256//...\"; correct or "
                                                "remove that line");
        }
        if (device == key) return Entry{pin, number};
    }
    return std::nullopt;
}

std::size_t KnownDevices::add(const std::string& key, const std::string& pin) const {
    const auto fail = [&](const std::string& what) {
        return CommandError(EXIT_CANT_CREATE, "cannot record the device's key in " + path_ + ": " +
                                                  what + "; check the directory, or give --pin");
    };
    if (!make_directories(parent_of(path_))) throw fail(std::strerror(errno));
    std::size_t lines = 0;
    bool ends_in_newline = true;
    {
        std::ifstream in(path_);
        for (std::string line; std::getline(in, line);) {
            ++lines;
            ends_in_newline = !in.eof();
        }
    }
    const int fd =
        open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw fail(std::strerror(errno));
    // A last line left without its end by hand is ended first.
    const std::string entry = (ends_in_newline ? "" : "\n") + key + " " + pin + "\n";
    const bool written =
        write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
    const int saved = errno;
    if (close(fd) != 0 || !written) throw fail(std::strerror(written ? errno : saved));
    return lines + 1;
}

}  // namespace mfpbox
