/*
 * Fills in what a job's call lacks: a parameter its source request does not have, or a result.
 */
#include "execution/job_request.h"

namespace tarnwick::job_request {

void copy_param(RequestInfo& to, const RequestInfo& from, const char* name) {
    // Only a null pointer counts as absent; a parameter that is present but empty is copied as it
    // is.
    if (const SoapParam* param = from.get_param(name)) {
        to.add_param(*param);
    } else {
        to.add_param(name, "", VT_BSTR);
    }
}

std::unique_ptr<ResultInfo> missing_result(const RequestInfo& request) {
    auto result = std::make_unique<ResultInfo>(request, RESULT_CODE_CLIENT_ERROR);
    SoapFault& fault = result->get_soap_fault();
    fault.set_fault_code("SOAP-ENV:Client");
    // The fault string carries the SOAP method name; the readable text goes into the error
    // message.
    fault.set_fault_string(request.get_soap_method().c_str());
    fault.set_error_code(SOAP_RESULT_CODE_CLIENT_ERROR);
    fault.set_error_msg("Cannot create SoapClient.");
    return result;
}

}  // namespace tarnwick::job_request
