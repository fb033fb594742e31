/*
 * Turns failures of the command line's code into ApiError values, and those into an HTTP status
 * and a JSON body. The factory functions at the end only fill in the report and its two extras.
 * http_status() and json() work from these fields when the answer is written, so a caller may
 * still change the exit code or the status in between.
 */
#include "serve/api_error.h"

namespace mfpbox::serve {

namespace {

// The device's error code for a wrong box password.
constexpr const char* kWrongBoxPassword = "31";

}  // namespace

int ApiError::http_status() const {
    // A status set by hand wins over the exit code: not_found() keeps the EXIT_USAGE of
    // bad_request(), which alone would give 400, and still answers 404.
    if (status != 0) return status;
    switch (report.exit) {
        case EXIT_USAGE:
            return 400;
        case EXIT_REFUSED:
            return 422;
        case EXIT_UNREACHABLE:
        case EXIT_PROTOCOL:
        case EXIT_NOPERM:
            return 502;
        case EXIT_TEMPFAIL:
            return 503;
        case EXIT_INTERRUPTED:
            return 409;
        default:
            break;
    }
    return 500;
}

nlohmann::ordered_json ApiError::json() const {
    nlohmann::ordered_json body = error_json(report);
    // The key is left out rather than sent as false, so a client has to read its absence as false.
    if (box_password_needed) body["error"]["box_password_needed"] = true;
    return body;
}

ApiError api_error_of(const std::string& what, const tarnwick::ResultInfo& result) {
    ApiError error{report_failure(what, result)};
    error.box_password_needed = error.report.device_code == kWrongBoxPassword;
    return error;
}

ApiError api_error_of(const CommandError& failure) {
    ApiError error{failure.report()};
    error.box_password_needed = error.report.device_code == kWrongBoxPassword;
    return error;
}

ApiError bad_request(const std::string& what, const std::string& why) {
    ErrorReport report;
    report.exit = EXIT_USAGE;
    report.what = what + ": " + why;
    return ApiError{report};
}

ApiError not_found(const std::string& what, const std::string& why) {
    ApiError error = bad_request(what, why);
    error.status = 404;
    return error;
}

}  // namespace mfpbox::serve
