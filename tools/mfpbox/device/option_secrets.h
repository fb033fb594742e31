#pragma once

// The passwords the global options point to (files, standard input, the
// environment, a prompt), read the same way by every command.

#include <map>
#include <string>

#include "device/options.h"

namespace mfpbox {

// The user's password for the device; "" when no user is given. Throws
// CommandError (usage) for a password source without -u, or no password.
std::string user_password(const GlobalOptions& options, const std::string& device);

// The box password, "" when no source names one.
std::string box_password(const GlobalOptions& options);

// The passwords of the boxes named by --box-password-file BOX=FILE (or a
// fleet file's tables), by BoxAddress::key(); each is read once, here.
std::map<std::string, std::string> box_passwords(const GlobalOptions& options);

// The proxy's password for --proxy-user, "" when none is given (asked on a
// terminal).
std::string proxy_password(const GlobalOptions& options);

}  // namespace mfpbox
