#pragma once

// mfpbox's exit codes (the BSD sysexits values) and the error that carries
// one from deep inside a command to main, which prints it as one line.

#include <stdexcept>
#include <string>

#include "tarnwick/result.h"

namespace mfpbox {

enum ExitCode : int {
    EXIT_OK = 0,
    EXIT_USAGE = 64,        // EX_USAGE: bad command line
    EXIT_REFUSED = 65,      // EX_DATAERR: the device refused the operation (SOAP fault)
    EXIT_UNREACHABLE = 69,  // EX_UNAVAILABLE: device unreachable, or an HTTP error
    EXIT_CANT_CREATE = 73,  // EX_CANTCREAT: an output file cannot be created
    EXIT_TEMPFAIL = 75,     // EX_TEMPFAIL: the device is busy or did not answer in time
    EXIT_PROTOCOL = 76,     // EX_PROTOCOL: the device's answer could not be read
    EXIT_NOPERM = 77,       // EX_NOPERM: the device's https identity is not trusted
    EXIT_CONFIG = 78,       // EX_CONFIG: known_devices cannot be read
    EXIT_INTERRUPTED = 130,
};

// The table the --help of every command ends with.
const char* exit_code_help();

// A failure that ends the command: printed by main as "mfpbox: " + what(),
// then the program exits with code().
class CommandError : public std::runtime_error {
  public:
    CommandError(ExitCode code, const std::string& message)
        : std::runtime_error(message), code_(code) {}
    ExitCode code() const { return code_; }

  private:
    ExitCode code_;
};

// The exit code for a result code.
ExitCode exit_code_for(tarnwick::RESULT_CODE code);

// The error for a result that did not succeed: what failed (`what`, such as
// "docs user/0001"), the device's error code and message where there is
// one, and what to try.
CommandError error_for(const std::string& what, const tarnwick::ResultInfo& result);

}  // namespace mfpbox
