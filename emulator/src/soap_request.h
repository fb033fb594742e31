#pragma once

// Reading a request body: finds Envelope, Body and the method element by local
// name and copies the method's parameter elements into the record.

#include <cstddef>
#include <string>

#include "mfpemu/request_record.h"

namespace mfpemu {

// The namespace of SOAP 1.1 envelopes.
inline constexpr const char* kSoapEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";

// How deep parameters may nest below the method element. The deepest the
// service knows is three (RemoveBoxList/BoxInfo/BoxKind); a request nested
// deeper is refused as unreadable before anything else of it is looked at.
inline constexpr std::size_t kMaxParamDepth = 16;

// Fills the parse fields of `record` (parsed, parse_error, method,
// method_qualified, method_namespace, params, envelope_namespace) from `body`.
void parse_soap_request(const std::string& body, RequestRecord& record);

}  // namespace mfpemu
