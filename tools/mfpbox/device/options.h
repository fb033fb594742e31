#pragma once

// The global options of mfpbox, shared by every command.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tarnwick/network.h"

namespace mfpbox {

// The SOAP namespace of the box service when --namespace and MFPBOX_NAMESPACE
// name none.
constexpr const char* kDefaultNamespace = "http://www.example.com/mfp/boxservice";

// --trace FILE and its companions.
struct TraceOptions {
    std::string file;        // empty: no trace
    bool bodies = false;     // file bodies kept (base64)
    bool anonymise = false;  // user names replaced too
    std::uint64_t max_bytes = 64u * 1024 * 1024;
};

struct GlobalOptions {
    std::string device;  // -d HOST[:PORT], or the name of a profile
    bool emulator = false;
    std::string ns = kDefaultNamespace;
    std::string user;
    std::string password_file;
    bool password_stdin = false;
    std::string box_password_file;
    // --box-password-file BOX=FILE: one box's own password file, by BoxAddress::key()
    // ("user/2"); boxes not named here take the one above.
    std::map<std::string, std::string> box_password_file_for;
    // A fleet file's box_password_command tables, by BoxAddress::key().
    std::map<std::string, std::vector<std::string>> box_password_command_for;
    bool box_password_stdin = false;
    bool ask_box_password = false;
    bool proxy = false;
    std::string proxy_user;
    std::string proxy_password_file;
    bool https = false;  // also implied by cacert and pin (device_trust.h)
    std::string cacert;
    std::string pin;
    bool trust_new = false;  // record a key known_devices does not hold, unasked
    double timeout_seconds = 30;
    // The bounds of one file transfer (a page, a preview): its whole time and
    // its size; 0 means none. The library's own defaults.
    double max_time_seconds = tarnwick::HttpClient::DEFAULT_DOWNLOAD_TIMEOUT_MSEC / 1000.0;
    std::uint64_t max_filesize = tarnwick::HttpClient::DEFAULT_MAX_DOWNLOAD_BYTES;
    bool json = false;
    int verbose = 0;
    bool quiet = false;
    std::string log_file;
    TraceOptions trace;

    // From the device's profile (config.toml), below every option given.
    std::string profile;                        // its name, empty without one
    std::vector<std::string> password_command;  // prints the user's password
    double password_command_seconds = 30;       // ... within this (password_command_timeout)
    std::string profile_password;               // the profile's own password
};

}  // namespace mfpbox
