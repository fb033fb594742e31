#pragma once

#include <memory>

#include "tarnwick/request.h"
#include "tarnwick/result.h"

namespace tarnwick::job_request {

// Appends a copy of from's parameter of that name to to; an empty text
// parameter of that name when from has none, so that the device still sees
// every parameter it expects.
void copy_param(RequestInfo& to, const RequestInfo& from, const char* name);

// The result of a call for which the exchange made none (no SOAP connection
// could be set up): a client error, so that a job still ends with a result.
std::unique_ptr<ResultInfo> missing_result(const RequestInfo& request);

}  // namespace tarnwick::job_request
