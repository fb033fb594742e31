#pragma once

// A failure as the page and the API see it: the command line's report of it
// (the JSON error object of `mfpbox --json`: {"error": {"exit", "what",
// "device_code", "device_message", "hint"}}) with the HTTP status that fits.

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "base/error_report.h"
#include "base/exit_code.h"
#include "tarnwick/result.h"

namespace mfpbox::serve {

struct ApiError {
    ErrorReport report;
    // The device refused the box's password (or wants one): the page asks.
    bool box_password_needed = false;
    // An HTTP status of its own; 0: the one that fits the exit code.
    int status = 0;

    int http_status() const;
    // The error object; "box_password_needed": true beside the others when set.
    nlohmann::ordered_json json() const;
};

// From a result that did not succeed, in the command line's words.
ApiError api_error_of(const std::string& what, const tarnwick::ResultInfo& result);
// From an error of the command line's own checks (a bad box text, ...).
ApiError api_error_of(const CommandError& error);
// A request of the page that does not fit the API (400, exit 64).
ApiError bad_request(const std::string& what, const std::string& why);
// A request for something the server does not have, such as a job (404, exit 64).
ApiError not_found(const std::string& what, const std::string& why);

// Thrown by the API's work, caught by the server and sent as JSON.
class ApiFailure : public std::runtime_error {
  public:
    explicit ApiFailure(ApiError error)
        : std::runtime_error(error.report.line()), error_(std::move(error)) {}
    const ApiError& error() const { return error_; }

  private:
    ApiError error_;
};

}  // namespace mfpbox::serve
