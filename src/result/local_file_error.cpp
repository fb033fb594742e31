/*
 * Turns a local file failure into a client fault, passing set_result_code no text so that it logs
 * nothing.
 */
#include "result/local_file_error.h"

#include "tarnwick/result.h"

namespace tarnwick {

void set_local_file_error(ResultInfo& result, const std::string& message) {
    result.set_result_code(RESULT_CODE_CLIENT_ERROR, SOAP_RESULT_CODE_CLIENT_ERROR, nullptr);
    SoapFault& fault = result.get_soap_fault();
    fault.set_fault_string("Local File-ERROR");
    fault.set_error_msg(message.c_str());
}

}  // namespace tarnwick
