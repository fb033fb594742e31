#pragma once

#include <exception>

#include "platform/com_error.h"

namespace tarnwick {

// The error that ends a request when `error` escaped its exchange or job:
// running out of memory as 0x8007000E, a ComError as it is, a standard
// exception as an unspecified error with its text, anything else as an
// unspecified error.
ComError escaped_error(std::exception_ptr error);

}  // namespace tarnwick
