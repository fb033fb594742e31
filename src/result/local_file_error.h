#pragma once

#include <string>

namespace tarnwick {

class ResultInfo;

// Marks a result as ended by a failure of the local file (download directory
// missing or not writable, a target refused, a write that failed):
// RESULT_CODE_CLIENT_ERROR, fault "SOAP-ENV:Client" with the fault string
// "Local File-ERROR", error code SOAP_RESULT_CODE_CLIENT_ERROR and the
// message, which names the local path and the system's reason. Logs nothing:
// the caller has written its own line.
void set_local_file_error(ResultInfo& result, const std::string& message);

}  // namespace tarnwick
