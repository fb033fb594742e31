#pragma once

// A refusal by the device: the handlers throw it and the dispatcher answers it
// as a SOAP fault.

#include <string>
#include <utility>

#include "mfpemu/error_codes.h"

namespace mfpemu {

struct DeviceError {
    int code;
    std::string what;  // the parameter, box or document concerned; may be empty

    // error_text(code), followed by " [what]" when there is something to name.
    std::string message() const {
        std::string m = error_text(code);
        if (!what.empty()) m += " [" + what + "]";
        return m;
    }
};

[[noreturn]] inline void fail(int code, std::string what = {}) {
    throw DeviceError{code, std::move(what)};
}

}  // namespace mfpemu
