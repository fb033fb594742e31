/*
 * Translates the library's results into exit codes and into messages that say what failed and what
 * to try. exit_code_for() is the plain table; error_for() adds the text from detail_of() and
 * treats two client errors specially, an unreadable answer and a failed TLS check. For those its
 * code differs from what the table gives for the same result. It returns the error and leaves
 * throwing it to the caller.
 */
#include "exit_code.h"

#include <string>

namespace mfpbox {

using tarnwick::ResultInfo;

// Written by hand beside the ExitCode enum, so a code added or changed there needs its line here
// too. Adjacent literals join into one string, which is why the entry for 77 can run over two of
// them.
const char* exit_code_help() {
    return "Exit codes:\n"
           "  0    success\n"
           "  64   bad usage (unknown option, missing argument, password given as an argument)\n"
           "  65   the device refused the operation (its error code is printed)\n"
           "  69   the device cannot be reached, or an HTTP error\n"
           "  73   an output file cannot be created\n"
           "  75   the device is busy, or did not answer in time\n"
           "  76   the device's answer could not be read\n"
           "  77   the device's https identity is not trusted (certificate, --pin, a changed "
           "key)\n"
           "  78   known_devices cannot be read\n"
           "  130  interrupted (Ctrl-C)\n";
}

ExitCode exit_code_for(tarnwick::RESULT_CODE code) {
    switch (code) {
        case tarnwick::RESULT_CODE_SUCCESS:
            return EXIT_OK;
        case tarnwick::RESULT_CODE_CANCEL:
            return EXIT_INTERRUPTED;
        case tarnwick::RESULT_CODE_SOAP_FAULT:
            return EXIT_REFUSED;
        case tarnwick::RESULT_CODE_CLIENT_ERROR:
        case tarnwick::RESULT_CODE_HTTP_ERROR:
            return EXIT_UNREACHABLE;
        case tarnwick::RESULT_CODE_BUSY:
        case tarnwick::RESULT_CODE_TIMEOUT:
            return EXIT_TEMPFAIL;
        case tarnwick::RESULT_CODE_SERVER_ERROR:
            return EXIT_PROTOCOL;
    }
    // Reached only by a value that matches none of the cases, which then counts as an unreadable
    // answer.
    return EXIT_PROTOCOL;
}

namespace {

// The device's (or the library's) own words about the failure. Only a fault
// carries the device's error code; the library's own failures carry a code
// of its own that would only mislead here.
std::string detail_of(const ResultInfo& result) {
    // A fault with code 7 and message "no box" gives "error 7, no box"; with code 0 it gives "no
    // box" alone. The fault string is used only when neither a code nor a message has produced any
    // text.
    std::string detail;
    const int code = static_cast<int>(result.get_error_code());
    const std::string message = result.get_error_msg();
    if (code != 0 && result.get_result_code() == tarnwick::RESULT_CODE_SOAP_FAULT) {
        detail += "error " + std::to_string(code);
    }
    if (!message.empty()) detail += (detail.empty() ? "" : ", ") + message;
    if (detail.empty()) detail = result.get_fault_string();
    return detail;
}

}  // namespace

CommandError error_for(const std::string& what, const ResultInfo& result) {
    const std::string detail = detail_of(result);
    // Carries its own leading space and brackets, so the messages below read properly with or
    // without a detail.
    const std::string said = detail.empty() ? "" : " (" + detail + ")";
    // A local copy, as the code may be changed below; result and the detail already taken from it
    // stay the same.
    tarnwick::RESULT_CODE code = result.get_result_code();
    // The library reports an answer without a readable envelope as the
    // client-side null-pointer error; failed connections carry curl's text.
    if (code == tarnwick::RESULT_CODE_CLIENT_ERROR &&
        std::string(result.get_error_msg()) == "Invalid pointer") {
        code = tarnwick::RESULT_CODE_SERVER_ERROR;
    }
    // Has to follow the change above: an unreadable answer then exits with 76, where the unchanged
    // client error would give 69.
    const ExitCode exit = exit_code_for(code);
    switch (code) {
        case tarnwick::RESULT_CODE_SOAP_FAULT:
            return CommandError(exit, what + ": the device refused it" + said +
                                          "; check the box, document, user and passwords given "
                                          "(mfpbox boxes, mfpbox docs BOX)");
        case tarnwick::RESULT_CODE_CLIENT_ERROR:
            // rfind with position 0 tests for the prefix only. The 5 is the length of "TLS: ", and
            // the text is cut at the last "; ": "TLS: bad key; set a pin" has it at 12, so 12 - 5
            // = 7 characters, "bad key", remain. Without a "; " the count becomes huge and substr
            // takes all the rest.
            if (const std::string tls = result.get_error_msg(); tls.rfind("TLS: ", 0) == 0) {
                // The library's reason, without its advice in terms of its own API.
                const std::string reason = tls.substr(5, tls.rfind("; ") - 5);
                // Uses EXIT_NOPERM in place of exit, which holds 69 here: the device was reached,
                // but its identity was not accepted.
                return CommandError(EXIT_NOPERM, what + ": " + reason +
                                                     "; give --pin sha256//... or --cacert FILE "
                                                     "for the device");
            }
            // Client errors without the TLS prefix end here as a failed connection.
            return CommandError(exit,
                                what + ": the device cannot be reached" + said +
                                    "; check -d HOST[:PORT] and that the device is on, or try "
                                    "--emulator");
        case tarnwick::RESULT_CODE_HTTP_ERROR:
            return CommandError(exit, what + ": fetching the file failed" + said +
                                          "; try again, or check the network");
        case tarnwick::RESULT_CODE_BUSY:
            return CommandError(exit,
                                what + ": the device is busy" + said + "; try again in a moment");
        case tarnwick::RESULT_CODE_TIMEOUT:
            return CommandError(exit, what + ": the device did not answer in time" + said +
                                          "; try again, or give a longer --timeout");
        case tarnwick::RESULT_CODE_SERVER_ERROR:
            return CommandError(exit, what + ": the device's answer could not be read" + said +
                                          "; run again with -vv --log FILE and keep the log");
        case tarnwick::RESULT_CODE_CANCEL:
            return CommandError(exit, what + ": interrupted");
        case tarnwick::RESULT_CODE_SUCCESS:
            break;
    }
    return CommandError(exit, what + ": unexpected result" + said);
}

}  // namespace mfpbox
