#pragma once

// The error that carries an exit code and what to say from deep inside a
// command to main, which prints it as one line (and as a JSON object with
// --json).

#include <stdexcept>
#include <string>

#include "base/error_report.h"

namespace mfpbox {

// The table the --help of every command ends with.
const char* exit_code_help();

class CommandError : public std::runtime_error {
  public:
    // message is "what failed; what to do": the text after the first "; "
    // is the hint.
    CommandError(ExitCode code, const std::string& message);
    explicit CommandError(ErrorReport report);

    ExitCode code() const { return report_.exit; }
    const ErrorReport& report() const { return report_; }

  private:
    ErrorReport report_;
};

// The error for a result that did not succeed (see report_failure).
CommandError error_for(const std::string& what, const tarnwick::ResultInfo& result);

}  // namespace mfpbox
