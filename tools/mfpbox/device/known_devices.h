#pragma once

// The devices whose https key mfpbox has met, like ssh's known_hosts: one
// line per device, "HOST:PORT sha256//BASE64" (the pin of the key it
// presented the first time). Blank lines and lines starting with '#' are
// skipped.

#include <cstddef>
#include <optional>
#include <string>

namespace mfpbox {

class KnownDevices {
  public:
    // $XDG_CONFIG_HOME/mfpbox/known_devices, else ~/.config/mfpbox/
    // known_devices. Throws CommandError when neither variable is set.
    static std::string default_path();

    // "host:port" as the store keys a device given as HOST[:PORT]: the host
    // in lower case, port 443 when none is named.
    static std::string key_of(const std::string& device);

    explicit KnownDevices(std::string path) : path_(std::move(path)) {}

    struct Entry {
        std::string pin;
        std::size_t line = 0;  // 1-based
    };
    // The recorded entry of a device key, its host compared without regard
    // to case; none when the file or the line is missing. Throws CommandError
    // (78) when the file cannot be read, someone else may change it, or a
    // line is not an entry (naming the line).
    std::optional<Entry> find(const std::string& key) const;
    // Appends an entry (the lines before it are left as they are) and returns
    // its line number; the directory is made (0700) and the file created
    // (0600) when missing. Throws CommandError when it cannot be written, or
    // (78) when someone else may change it.
    std::size_t add(const std::string& key, const std::string& pin) const;

    const std::string& path() const { return path_; }

  private:
    // Refuses the open store when someone else may change it (guarded_file.h).
    void check_open(int fd) const;

    std::string path_;
};

}  // namespace mfpbox
