#pragma once

// What mfpbox says about a failure, in one place for every front end (the
// commands' one line on standard error, their --json failure object, and
// `mfpbox serve`'s answers): the exit code, what failed, the device's own
// error code and message where it sent them, and a hint that names the
// option to use.
//
//   ErrorReport r = report_failure("docs user/1", result);
//   std::cerr << "mfpbox: " << r.line() << '\n';
//   std::cout << error_json(r).dump(2) << '\n';
//   return r.exit;

#include <nlohmann/json.hpp>
#include <string>

#include "tarnwick/result.h"

namespace mfpbox {

// mfpbox's exit codes (the BSD sysexits values).
enum ExitCode : int {
    EXIT_OK = 0,
    EXIT_USAGE = 64,         // EX_USAGE: bad command line
    EXIT_REFUSED = 65,       // EX_DATAERR: the device refused the operation (SOAP fault)
    EXIT_UNREACHABLE = 69,   // EX_UNAVAILABLE: device unreachable, or an HTTP error
    EXIT_CANT_CREATE = 73,   // EX_CANTCREAT: a local file cannot be created or written
    EXIT_TEMPFAIL = 75,      // EX_TEMPFAIL: the device is busy or did not answer in time
    EXIT_SOFTWARE = 70,      // EX_SOFTWARE: a fault of mfpbox itself
    EXIT_PROTOCOL = 76,      // EX_PROTOCOL: the device's answer is unreadable or over a limit
    EXIT_NOPERM = 77,        // EX_NOPERM: the device's https identity is not trusted
    EXIT_CONFIG = 78,        // EX_CONFIG: known_devices cannot be read
    EXIT_INTERRUPTED = 130,  // SIGINT (Ctrl-C): 128 + the signal's number, as shells say
    EXIT_TERMINATED = 143,   // SIGTERM ended a sync before it was done
};

struct ErrorReport {
    ExitCode exit = EXIT_SOFTWARE;
    std::string what;            // "docs user/1: the device refused it (error 30, Box not found)"
    std::string device_code;     // the device's error code ("30"); empty when it sent none
    std::string device_message;  // the device's error message; empty when it sent none
    std::string hint;            // what to do ("name a box the device has: ..."); may be empty

    // The one line for people: what, then the hint.
    std::string line() const;
};

// The report for a result that did not succeed; operation names what was
// asked ("docs user/1").
ErrorReport report_failure(const std::string& operation, const tarnwick::ResultInfo& result);

// The hint for an error code the device sent (20: log in with -u ...); empty
// for a code without one.
std::string hint_for_device_code(int code);

// {"error": {"exit": N, "what": ..., "device_code": ..., "device_message":
// ..., "hint": ...}}; a field without a value is null.
nlohmann::ordered_json error_json(const ErrorReport& report);

}  // namespace mfpbox
