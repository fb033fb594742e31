#pragma once

// A command that prints a secret (a profile's password_command), run without
// a shell and bounded in time: a command that hangs (an agent that never
// answers) is stopped once its time is up, and mfpbox says so instead of
// waiting for ever.

#include <chrono>
#include <string>
#include <vector>

namespace mfpbox {

// The first line the command prints on standard output (standard input and
// error stay the user's: it may ask on the terminal itself). `what` names
// the secret in errors ("password"). Throws CommandError: 64 when it cannot
// be run or fails, 75 when it has not printed and ended within `limit` (it
// is killed then).
std::string run_secret_command(const std::vector<std::string>& command, const std::string& what,
                               std::chrono::milliseconds limit);

}  // namespace mfpbox
