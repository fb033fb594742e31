#pragma once

#include <string>

namespace tarnwick {

class RequestInfo;

// The SOAP 1.1 request envelope of a request: one method element in the Body,
// named after the request's method, prefixed m and bound to the namespace,
// holding the parameters as unqualified elements in order. Each parameter is
// logged as it is written (">>> SEND: ").
std::string build_soap_envelope(const RequestInfo& request, const std::string& soap_namespace);

}  // namespace tarnwick
