#pragma once

// Finding the box a request names and checking its password, shared by the
// box and document handlers.

#include <string>

#include "device_state.h"
#include "param_reader.h"

namespace mfpemu {

// The key of an existing box (the polling box whatever the number); throws
// kInvalidParameter for a number that is no box number, kBoxNotFound when
// there is no such box.
BoxKey existing_box(const DeviceState& state, BoxKind kind, const std::string& number,
                    const char* number_param);
// Throws kWrongBoxPassword when the box is protected and `given` is not its
// password, or the box is closed to password attempts (password_throttle.h).
void check_box_password(DeviceState& state, const BoxKey& key, const std::string& given);
// The box of the request's BoxKind/BoxNumber/BoxPassword triple, password checked.
BoxKey opened_box(DeviceState& state, const ParamReader& params);
// The number text answers carry for the box.
std::string display_number(const DeviceState& state, const BoxKey& key);

}  // namespace mfpemu
