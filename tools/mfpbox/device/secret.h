#pragma once

// Passwords: read from a file, from standard input, from an environment
// variable, from the output of a command or from a no-echo prompt on the
// terminal, never from an argument value (which every user of the machine
// can read in ps). Once one is read the process dumps no core (a core file
// would hold it), and each is wiped from memory when dropped.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace mfpbox {

struct SecretSource {
    std::string what;                  // "password", "box password": named in errors and the prompt
    std::string file;                  // read the first line of this file
    bool from_stdin = false;           // read the first line of standard input
    std::string env;                   // the environment variable to look at
    std::vector<std::string> command;  // run this (no shell) and read the first line it prints
    std::chrono::milliseconds command_timeout{30000};  // ... within this, or it is stopped
    std::string value;                                 // given already (a profile's own password)
    bool prompt = false;      // ask on the terminal when no other source gives it
    std::string prompt_text;  // "Password for alice@host: "
    std::string how;          // how to give it instead: "--password-file FILE, ..."
};

// The secret, or nothing when no source is set (and no prompt was asked
// for). Sources in the order of the fields above. Throws CommandError
// (usage) for an unreadable file, an empty standard input, a command that
// fails or a prompt without a terminal; 78 for a file someone else may
// change (guarded_file.h); 75 for a command that did not end in time.
std::optional<std::string> read_secret(const SecretSource& source);

// Overwrites the text's characters (in a way the compiler keeps) and empties it.
void wipe(std::string& secret);
void wipe(std::optional<std::string>& secret);

// Turns core dumps off for the rest of the run (PR_SET_DUMPABLE 0, a core
// size limit of 0): done before any secret is read.
void keep_secrets_out_of_core_dumps();

// Whether the process has a terminal to prompt on.
bool has_terminal();

}  // namespace mfpbox
