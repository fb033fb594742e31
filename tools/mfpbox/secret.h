#pragma once

// Passwords: read from a file, from standard input, from an environment
// variable or from a no-echo prompt on the terminal, never from an argument
// value (which every user of the machine can read in ps).

#include <optional>
#include <string>

namespace mfpbox {

struct SecretSource {
    std::string what;         // "password", "box password": named in errors and the prompt
    std::string file;         // read the first line of this file
    bool from_stdin = false;  // read the first line of standard input
    std::string env;          // the environment variable to look at
    bool prompt = false;      // ask on the terminal when no other source gives it
    std::string prompt_text;  // "Password for alice@host: "
    std::string how;          // how to give it instead: "--password-file FILE, ..."
};

// The secret, or nothing when no source is set (and no prompt was asked
// for). Throws CommandError (usage) for an unreadable file, an empty
// standard input or a prompt without a terminal.
std::optional<std::string> read_secret(const SecretSource& source);

// Whether the process has a terminal to prompt on.
bool has_terminal();

}  // namespace mfpbox
