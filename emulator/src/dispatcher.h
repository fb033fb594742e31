#pragma once

// Turns a recorded request into the device's answer: checks the envelope,
// namespace and login, runs the method's handler on the device state and
// writes the result or the fault.

#include <string>

#include "handler.h"
#include "mfpemu/device.h"
#include "mfpemu/request_record.h"

namespace mfpemu {

struct Reply {
    int status = 200;
    std::string body;
};

class Dispatcher {
  public:
    explicit Dispatcher(Device& device);
    // Safe to call from several threads at once.
    Reply handle(const RequestRecord& request) const;

  private:
    Device& device_;
    HandlerTable handlers_;  // filled at construction, read-only afterwards
};

// The fault answer for `code`, as the dispatcher sends it.
Reply fault_reply(int code, const std::string& message, AnswerStyle style = AnswerStyle::Literal);

}  // namespace mfpemu
