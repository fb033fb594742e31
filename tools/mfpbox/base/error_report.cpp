/*
 * Turns a result that did not succeed into an exit code, a sentence on what failed, the device's
 * own code and message, and a hint. report_failure chooses by result code: SOAP faults go to
 * device_fault, failures on the library's side to client_failure, and the rest are answered on the
 * spot. client_failure has only texts to go by, so it compares strings, and a change of wording in
 * the library sends a failure to its last, general branch. Both client errors and timeouts first
 * ask transfer_bound whether a limit set by an option ended a download. error_json writes the
 * finished report as JSON.
 */
#include "base/error_report.h"

#include <cstdlib>
#include <cstring>

namespace mfpbox {

using tarnwick::ResultInfo;

namespace {

// Plain pointers to literals are ready before any start-up code runs, so the table below can
// safely join them into its strings while it is being built.
const char* const kPasswordSources =
    "--password-file FILE, --password-stdin, MFPBOX_PASSWORD or the prompt";
const char* const kBoxPasswordSources =
    "--box-password-file FILE, --box-password-stdin, MFPBOX_BOX_PASSWORD or --ask-box-password";

// The hint is a std::string, not a pointer, because some rows are put together from several
// pieces.
struct DeviceHint {
    int code;
    std::string hint;
};

// The device's error codes, each with what to do about it.
const DeviceHint kDeviceHints[] = {
    {1, "the device did not take the request; check that -d names its document-box service"},
    {2, "the device does not know this request; check --namespace and the device's model"},
    {3, "give the namespace the device expects with --namespace URI (or MFPBOX_NAMESPACE)"},
    {10, "check the arguments given (mfpbox COMMAND --help)"},
    {20, std::string("log in with -u NAME and the user's password (") + kPasswordSources + ")"},
    {30, "name a box the device has (mfpbox boxes lists them)"},
    {31, std::string("give the box password with ") + kBoxPasswordSources +
             "; for the destination of doc cp or mv, --dest-box-password-file FILE"},
    {32, "choose a free number (mfpbox box next-number KIND)"},
    {33, "the device has no free box number; remove a box first (mfpbox box rm)"},
    {34, "the polling box cannot be removed; empty it with mfpbox doc rm polling --all"},
    {40, "name a document of the box (mfpbox docs BOX lists them)"},
    {41, "give --overwrite to replace the document of that name, or --as NAME for another name"},
    {42, "give a page from 1 to the document's page count (mfpbox doc show BOX DOC)"},
    {50, "the device ended the download job; try again"},
    {60, "the device could not make the file; try again, or another --type"},
};

struct StatusName {
    long status;
    const char* reason;
};

const StatusName kStatusNames[] = {
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {413, "Payload Too Large"},
    {415, "Unsupported Media Type"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
};

// "HTTP 404 Not Found"; the number alone for a status without a common name.
std::string status_text(long status) {
    std::string text = "HTTP " + std::to_string(status);
    // The loop does not stop at a match, so a status must appear only once in the table; a second
    // row would add a second reason. 404 gives "HTTP 404 Not Found", 418 gives "HTTP 418".
    for (const StatusName& name : kStatusNames) {
        if (name.status == status) text += std::string(" ") + name.reason;
    }
    return text;
}

bool starts_with(const std::string& text, const char* prefix) {
    // compare clips the range at the end of the text, so a text shorter than the prefix is simply
    // unequal.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The number after `before` in the library's message of a bound it met
// ("larger than 5000 bytes (set_max_download_bytes)"); "" when not there.
std::string number_after(const std::string& message, const char* before) {
    // With "larger than 5000 bytes" and "larger than " as the text before it, from lands on the 5,
    // the first non-digit is the blank after the last 0, and the difference of 4 cuts out 5000.
    const std::size_t at = message.find(before);
    if (at == std::string::npos) return "";
    const std::size_t from = at + std::strlen(before);
    // When the digits run to the end of the message, the search gives npos; npos minus from is
    // still at least the length left, so substr takes the rest.
    return message.substr(from, message.find_first_not_of("0123456789", from) - from);
}

// "1500" ms as "1.5" seconds.
std::string seconds_of(const std::string& ms) {
    if (ms.empty() || ms.size() > 12) return ms;
    // std::stoull throws on empty text and on a number out of range, which the check above rules
    // out. The caller passes what number_after cut out, so there are only digits.
    const unsigned long long n = std::stoull(ms);
    std::string text = std::to_string(n / 1000);
    if (n % 1000 != 0) {
        // Adding 1000 keeps the leading zeros of the fraction: 1050 ms leaves 50, which becomes
        // "1050", then "050", and without its trailing zero "05", giving 1.05. The remainder is
        // not 0 here, so a digit other than 0 is always found.
        std::string fraction = std::to_string(1000 + n % 1000).substr(1);
        text += "." + fraction.substr(0, fraction.find_last_not_of('0') + 1);
    }
    return text;
}

// A file transfer ended by a bound mfpbox set: named by its option.
bool transfer_bound(const std::string& operation, const std::string& message, ErrorReport& r) {
    // The setter's name in brackets marks the bound, as "larger than" alone also stands in
    // messages about other limits. r is written only when the answer is true.
    if (message.find("(set_max_download_bytes)") != std::string::npos) {
        // The values follow the order of ErrorReport's fields: exit, what, device_code,
        // device_message, hint. The two empty strings say that the device itself sent no code or
        // message.
        r = {EXIT_PROTOCOL,
             operation + ": the file is larger than --max-filesize (" +
                 number_after(message, "larger than ") + " bytes), so no file was kept",
             "", "", "give a larger --max-filesize BYTES (0: no limit)"};
        return true;
    }
    // The bound is given in milliseconds but the option takes seconds, so "within 1500" is
    // reported as 1.5 s.
    if (message.find("(set_download_timeout_msec)") != std::string::npos) {
        r = {EXIT_TEMPFAIL,
             operation + ": the file transfer took longer than --max-time (" +
                 seconds_of(number_after(message, "within ")) + " s), so no file was kept",
             "", "", "give a longer --max-time SECONDS (0: no limit)"};
        return true;
    }
    return false;
}

// The library's own failures of the exchange (result code 3), told apart by
// the texts the library gives them.
ErrorReport client_failure(const std::string& operation, const ResultInfo& result) {
    // The tests below run in order and the first match wins, so a narrower text has to be tested
    // before a wider one that would also fit it.
    const std::string message = result.get_error_msg();
    ErrorReport r;
    // Has to come before the "larger than" test further down: a download over its limit carries
    // those words too, and would be reported as an oversized answer without naming --max-filesize.
    if (transfer_bound(operation, message, r)) return r;
    // Here the fault string tells the kind of failure, and the message only gives the reason shown
    // in brackets.
    if (std::strcmp(result.get_fault_string(), "Local File-ERROR") == 0) {
        r = {EXIT_CANT_CREATE, operation + ": cannot write the file (" + message + ")", "", "",
             "choose a writable --output-dir DIR with room for the files"};
    } else if (message.rfind("TLS: ", 0) == 0) {
        // The library's reason, without its advice in terms of its own API.
        r = {EXIT_NOPERM, operation + ": " + message.substr(5, message.rfind("; ") - 5), "", "",
             "give --pin sha256//... or --cacert FILE for the device"};
    } else if (message == "Invalid pointer") {
        // The library's word for an answer that is no SOAP envelope at all.
        r = {EXIT_PROTOCOL, operation + ": the device's answer is not a SOAP answer", "", "",
             "check that -d names the device's document-box service; -vv --log FILE keeps "
             "the answer"};
    } else if (starts_with(message, "SOAP reference")) {
        // The answer refers to records it does not hold as it says.
        r = {EXIT_PROTOCOL, operation + ": the device's answer could not be read (" + message + ")",
             "", "", "run again with -vv --log FILE and keep the log"};
    } else if (starts_with(message, "HTTP status ")) {
        // Skips the 12 characters of "HTTP status "; strtol then reads the digits and ignores what
        // follows them.
        const long status = std::strtol(message.c_str() + 12, nullptr, 10);
        r = {EXIT_UNREACHABLE,
             operation + ": the device answered " + status_text(status) + ", not a SOAP answer", "",
             "", "check that -d HOST[:PORT] names the device's document-box service"};
    } else if (message.find("larger than") != std::string::npos) {
        // Only limits other than the download's get this far, since transfer_bound has already
        // taken that one.
        r = {EXIT_PROTOCOL, operation + ": the device's answer is over mfpbox's size limit", "", "",
             "the device sent more than any answer of this request needs; -vv --log FILE shows "
             "the exchange"};
    } else if (message == "Empty reply from server") {
        // Reached, but it closed without a word: an https port spoken to in
        // plain HTTP does that.
        r = {EXIT_UNREACHABLE, operation + ": the device closed the connection without an answer",
             "", "", "if it serves https there, add --https; else check -d HOST[:PORT]"};
    } else {
        // Whatever matched none of the texts above counts as a failed connection, with the
        // library's message in brackets if there is one.
        r = {EXIT_UNREACHABLE,
             operation + ": the device cannot be reached" +
                 (message.empty() ? "" : " (" + message + ")"),
             "", "", "check -d HOST[:PORT] and that the device is on, or try --emulator"};
    }
    return r;
}

ErrorReport device_fault(const std::string& operation, const ResultInfo& result) {
    const std::string message = result.get_error_msg();
    // Tested before any device code is looked at, because this fault string stands for a job that
    // failed, not for a request the device refused.
    if (std::strcmp(result.get_fault_string(), "MFP Job Error") == 0) {
        // The library's report of a download job the device ended with "error".
        return {EXIT_REFUSED, operation + ": the device could not prepare the file", "", "",
                "try again, or another --type"};
    }
    ErrorReport r;
    r.exit = EXIT_REFUSED;
    // The library's code 3 without a message: the fault carried no device
    // code (no detail, or no mfp entry in it), only its faultstring.
    if (result.get_error_code() == tarnwick::SOAP_RESULT_CODE_DEVICE_ERROR && message.empty()) {
        // With no code and no message the fault string is all there is, so it serves as the
        // device's message. device_code stays empty and becomes null in the JSON object.
        r.device_message = result.get_fault_string();
        r.what = operation + ": the device refused it" +
                 (r.device_message.empty() ? "" : " (" + r.device_message + ")");
        r.hint = "the device gave no error code, only its fault text \"" + r.device_message +
                 "\"; -vv --log FILE keeps its answer";
        return r;
    }
    r.device_code = result.get_soap_fault().get_error_code();
    // Falls back to the fault string, so that a code without a message still gets some words.
    r.device_message = message.empty() ? result.get_fault_string() : message;
    // Code 30 with the message "Box not found" gives "error 30, Box not found". With only one of
    // the two the comma is dropped, and with neither the brackets are left out as well.
    std::string detail = r.device_code.empty() ? "" : "error " + r.device_code;
    if (!r.device_message.empty()) detail += (detail.empty() ? "" : ", ") + r.device_message;
    r.what = operation + ": the device refused it" + (detail.empty() ? "" : " (" + detail + ")");
    r.hint = hint_for_device_code(static_cast<int>(result.get_error_code()));
    // Reached for a code that has no row in kDeviceHints.
    if (r.hint.empty()) r.hint = "check the box, document, user and passwords given";
    return r;
}

}  // namespace

// Joins the parts with the same "; " at which split_message in exit_code.cpp divides a message, so
// the two must change together.
std::string ErrorReport::line() const { return hint.empty() ? what : what + "; " + hint; }

std::string hint_for_device_code(int code) {
    for (const DeviceHint& entry : kDeviceHints) {
        if (entry.code == code) return entry.hint;
    }
    return "";
}

ErrorReport report_failure(const std::string& operation, const ResultInfo& result) {
    const std::string message = result.get_error_msg();
    const std::string said = message.empty() ? "" : " (" + message + ")";
    // There is no default: a success or a value not listed falls through to the end and is
    // reported as a fault of mfpbox, since neither should be passed here as a failure.
    switch (result.get_result_code()) {
        case tarnwick::RESULT_CODE_SOAP_FAULT:
            return device_fault(operation, result);
        case tarnwick::RESULT_CODE_CLIENT_ERROR:
            return client_failure(operation, result);
        case tarnwick::RESULT_CODE_HTTP_ERROR:
            return {EXIT_UNREACHABLE, operation + ": fetching the file from the device failed", "",
                    "", "try again, or check the network"};
        case tarnwick::RESULT_CODE_BUSY:
            return {EXIT_TEMPFAIL, operation + ": the device is busy", "", "",
                    "try again in a moment"};
        case tarnwick::RESULT_CODE_TIMEOUT:
            // A timeout can come from the download's own limit, set with --max-time, or from
            // waiting for an answer, set with --timeout. Asking transfer_bound first makes the
            // hint name the right option.
            if (ErrorReport bound; transfer_bound(operation, message, bound)) return bound;
            return {EXIT_TEMPFAIL, operation + ": the device did not answer in time", "", "",
                    "try again, or give a longer --timeout SECONDS"};
        case tarnwick::RESULT_CODE_SERVER_ERROR:
            return {EXIT_PROTOCOL, operation + ": the device's answer could not be read" + said, "",
                    "", "run again with -vv --log FILE and keep the log"};
        case tarnwick::RESULT_CODE_CANCEL:
            // Without a hint, line() gives only the operation and the word interrupted.
            return {EXIT_INTERRUPTED, operation + ": interrupted", "", "", ""};
        case tarnwick::RESULT_CODE_SUCCESS:
            break;
    }
    return {EXIT_SOFTWARE, operation + ": unexpected result" + said, "", "", ""};
}

nlohmann::ordered_json error_json(const ErrorReport& report) {
    // A default-constructed JSON value is null, which is how an absent field differs from an empty
    // string in the output.
    auto or_null = [](const std::string& text) {
        return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
    };
    // nlohmann reads a list of pairs that each start with a string as an object, and the ordered
    // type keeps the fields in the order written here.
    return {{"error",
             {{"exit", static_cast<int>(report.exit)},
              {"what", report.what},
              {"device_code", or_null(report.device_code)},
              {"device_message", or_null(report.device_message)},
              {"hint", or_null(report.hint)}}}};
}

}  // namespace mfpbox
