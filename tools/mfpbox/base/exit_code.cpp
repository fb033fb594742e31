/*
 * Supplies the exit code table for the help text and the constructors of CommandError. A message
 * or a failed result is first made into an ErrorReport, and its line() becomes what(), so the text
 * for people and the fields for JSON share one source.
 */
#include "base/exit_code.h"

#include <string>

namespace mfpbox {

// The numbers are written out by hand, so a change to ExitCode needs the same change here.
const char* exit_code_help() {
    return "Exit codes:\n"
           "  0    success\n"
           "  64   bad usage (unknown option, missing argument, password given as an argument)\n"
           "  65   the device refused the operation (its error code is printed)\n"
           "  69   the device cannot be reached, or answered with an HTTP error\n"
           "  70   a fault of mfpbox itself\n"
           "  73   a local file cannot be created or written\n"
           "  75   the device is busy, or did not answer in time (--timeout, --max-time)\n"
           "  76   the device's answer cannot be read, or is over a limit (--max-filesize)\n"
           "  77   the device's https identity is not trusted (certificate, --pin, a changed "
           "key, a new key not accepted)\n"
           "  78   known_devices cannot be read, or a file that guards a secret may be changed by "
           "others\n"
           "  130  interrupted (Ctrl-C)\n"
           "  143  a sync stopped by SIGTERM before it was done\n";
}

namespace {

ErrorReport split_message(ExitCode code, const std::string& message) {
    ErrorReport report;
    report.exit = code;
    // Only the first "; " divides: "a; b; c" gives what "a" and hint "b; c". Without one, substr
    // up to npos keeps the whole message and the hint stays empty.
    const std::size_t at = message.find("; ");
    report.what = message.substr(0, at);
    if (at != std::string::npos) report.hint = message.substr(at + 2);
    return report;
}

}  // namespace

CommandError::CommandError(ExitCode code, const std::string& message)
    : CommandError(split_message(code, message)) {}

// The base class is initialized before report_, so line() is read before the report is moved away.
CommandError::CommandError(ErrorReport report)
    : std::runtime_error(report.line()), report_(std::move(report)) {}

CommandError error_for(const std::string& what, const tarnwick::ResultInfo& result) {
    return CommandError(report_failure(what, result));
}

}  // namespace mfpbox
