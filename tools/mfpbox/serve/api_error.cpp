#include "serve/api_error.h"

namespace mfpbox::serve {

namespace {

// The device's error code for a wrong box password.
constexpr const char* kWrongBoxPassword = "31";

// The command line ends its line with what to try after the last "; ".
std::string hint_of(const std::string& message) {
    const auto at = message.rfind("; ");
    return at == std::string::npos ? "" : message.substr(at + 2);
}

}  // namespace

int ApiError::http_status() const {
    switch (exit) {
        case EXIT_USAGE:
            return 400;
        case EXIT_REFUSED:
            return 422;
        case EXIT_UNREACHABLE:
        case EXIT_PROTOCOL:
        case EXIT_NOPERM:  // the device's https identity is not trusted
            return 502;
        case EXIT_TEMPFAIL:
            return 503;
        case EXIT_INTERRUPTED:
            return 409;
        case EXIT_CANT_CREATE:
        case EXIT_CONFIG:
        case EXIT_SOFTWARE:
        case EXIT_OK:
            break;
    }
    return 500;
}

nlohmann::ordered_json ApiError::json() const {
    nlohmann::ordered_json error = {
        {"exit", static_cast<int>(exit)},   {"what", what}, {"device_code", device_code},
        {"device_message", device_message}, {"hint", hint}, {"message", message}};
    if (box_password_needed) error["box_password_needed"] = true;
    return {{"error", std::move(error)}};
}

ApiError api_error_of(const std::string& what, const tarnwick::ResultInfo& result) {
    const CommandError line = error_for(what, result);
    ApiError error;
    error.exit = line.code();
    error.what = what;
    error.message = line.what();
    error.hint = hint_of(error.message);
    if (result.get_result_code() == tarnwick::RESULT_CODE_SOAP_FAULT) {
        error.device_code = result.get_soap_fault().get_error_code();
        error.device_message = result.get_error_msg();
    }
    error.box_password_needed = error.device_code == kWrongBoxPassword;
    return error;
}

ApiError api_error_of(const CommandError& failure) {
    ApiError error;
    error.exit = failure.code();
    error.message = failure.what();
    error.what = error.message.substr(0, error.message.find(':'));
    error.hint = hint_of(error.message);
    return error;
}

ApiError bad_request(const std::string& what, const std::string& why) {
    ApiError error;
    error.exit = EXIT_USAGE;
    error.what = what;
    error.message = what + ": " + why;
    return error;
}

}  // namespace mfpbox::serve
