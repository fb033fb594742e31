#pragma once

// The WSDL of the BoxService as the emulator speaks it, served at the
// endpoint with ?wsdl.

#include <string>

namespace mfpemu {

// The namespace a description is written for when the device accepts any:
// the one mfpbox and the examples use.
inline constexpr const char* kDefaultServiceNamespace = "http://www.example.com/mfp/boxservice";

// The WSDL text with "@NAMESPACE@" and "@LOCATION@" still in it (generated
// from emulator/wsdl/boxservice.wsdl).
extern const char* const kServiceDescriptionTemplate;

// The WSDL for a service in namespace `ns` (kDefaultServiceNamespace when
// empty) whose endpoint is `location`.
std::string service_description(const std::string& ns, const std::string& location);

}  // namespace mfpemu
