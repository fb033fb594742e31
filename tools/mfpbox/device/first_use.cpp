/*
 * Decides which https key to trust for a device when the user gave neither a pin nor a CA file.
 * The recorded entry is looked up first, then the key the device presents is fetched and compared
 * with it. A key not recorded yet needs a yes on the terminal or --trust-new, and is written to
 * the store before it is returned. The result is kept under a mutex, so later callers get it
 * without another connection or question.
 */
#include "device/first_use.h"

#include <fcntl.h>
#include <unistd.h>

#include <iostream>

#include "base/exit_code.h"
#include "device/known_devices.h"
#include "tarnwick/network.h"
#include "term/terminal_text.h"

namespace mfpbox {

namespace {

// The key the device presents now; the caller compares or records it.
std::string current_pin(const tarnwick::MfpSoapClient& client, const std::string& device,
                        bool proxy, unsigned int timeout_msec) {
    std::string error;
    // Points at the client's own proxy settings, so the key is fetched by the route the client
    // will use; null means a direct connection.
    const tarnwick::ProxyInfo* route = proxy ? &client.get_proxy_info() : nullptr;
    std::string pin = tarnwick::fetch_public_key_pin(device.c_str(), route, timeout_msec, error);
    // An empty pin is how the fetch reports failure, with the reason in error.
    if (pin.empty()) {
        throw CommandError(EXIT_UNREACHABLE, "no https connection to " + device + " (" +
                                                 printable(error) +
                                                 "); check -d HOST[:PORT] and that the device "
                                                 "serves https there");
    }
    return pin;
}

// Asks on the terminal itself (standard input may carry --password-stdin);
// true only for "y" or "yes". False when there is no terminal.
bool ask_on_terminal(const std::string& question, bool& had_terminal) {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Lets the caller tell a refusal from having nobody to ask, as both return false.
    had_terminal = fd >= 0;
    if (fd < 0) return false;
    const char* p = question.data();
    // write may take only part of the question, so the loop goes on from where it stopped.
    for (std::size_t left = question.size(); left > 0;) {
        const ssize_t n = write(fd, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    std::string answer;
    char c = 0;
    while (answer.size() < 64 && read(fd, &c, 1) == 1 && c != '\n') answer.push_back(c);
    close(fd);
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
    // The match is exact after trailing spaces and carriage returns are cut: "yes " counts as yes,
    // while "Yes", a bare Enter or end of input counts as no.
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES";
}

// What to give instead of trusting a key unseen.
std::string ways_to_trust(const std::string& pin, const std::string& store) {
    return "compare it with the device's certificate, then give --pin " + pin +
           ", or --cacert FILE for the CA that signed it, or --trust-new to record it in " + store;
}

}  // namespace

// The lock is held through the connection and the question, so clients starting together wait for
// one answer instead of each asking. When decide throws, pin_ stays empty and the next caller
// decides again. The cached pin is returned whatever device is passed, so one FirstUse serves one
// device.
std::string FirstUse::pin_for(const tarnwick::MfpSoapClient& client, const std::string& device,
                              bool proxy, unsigned int timeout_msec) {
    Lock lock(mutex_);
    if (pin_.empty()) pin_ = decide(client, device, proxy, timeout_msec);
    return pin_;
}

std::string FirstUse::decide(const tarnwick::MfpSoapClient& client, const std::string& device,
                             bool proxy, unsigned int timeout_msec) const {
    const KnownDevices store(KnownDevices::default_path());
    const std::string key = KnownDevices::key_of(device);
    // Read before the device is contacted, so a damaged store stops the run without a connection.
    const std::optional<KnownDevices::Entry> known = store.find(key);
    const std::string pin = current_pin(client, device, proxy, timeout_msec);
    // Comes before trust_new_ is looked at, so --trust-new cannot accept a key that differs from
    // the recorded one.
    if (known && known->pin != pin) {
        const std::string line = std::to_string(known->line);
        throw CommandError(EXIT_NOPERM,
                           "the key of " + key + " has changed: it presents " + pin + ", but " +
                               store.path() + " line " + line + " recorded " + known->pin +
                               ". Someone may be in between; if the device really has a new "
                               "certificate, remove line " +
                               line + " of " + store.path() + " and run again");
    }
    if (known) return pin;
    if (!trust_new_) {
        bool had_terminal = false;
        const bool yes = ask_on_terminal(
            "The https key of " + key + " is not known yet: it presents\n  " + pin +
                "\nCompare it with the pin of the device's certificate before you trust it.\nTrust "
                "this key and record it in " +
                store.path() + "? [y/N] ",
            had_terminal);
        // Tested before yes, which is false here too, so the message can name the missing terminal
        // as the cause.
        if (!had_terminal) {
            throw CommandError(EXIT_NOPERM, "the https key of " + key + " (" + pin +
                                                ") is not known yet and there is no terminal to "
                                                "ask on, so nothing was sent; " +
                                                ways_to_trust(pin, store.path()));
        }
        if (!yes) {
            throw CommandError(EXIT_NOPERM, "the https key of " + key +
                                                " was not trusted, so nothing was sent; " +
                                                ways_to_trust(pin, store.path()));
        }
    }
    // When the entry cannot be written this throws, and the key is not used for this run either.
    const std::size_t line = store.add(key, pin);
    std::cerr << "mfpbox: first https connection to " << key << ": its key " << pin
              << " is now recorded in " << store.path() << " line " << line
              << (trust_new_ ? "; compare it with the device's certificate" : "") << '\n';
    return pin;
}

}  // namespace mfpbox
