// The fault reader, on whatever Fault an answer carries.

#include <cstddef>
#include <cstdint>
#include <string>

#include "execution/soap_response.h"
#include "platform/com_error.h"
#include "tarnwick/request.h"
#include "tarnwick/result.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick;
    SoapResponse response;
    try {
        response.load(std::string(reinterpret_cast<const char*>(data), size));
        response.fault();  // its references resolved, or refused
    } catch (const ComError&) {
        return 0;
    }
    if (response.fault().is_null()) return 0;
    RequestInfo request(SERVICE_ID_USER_GET_LIST, 1, "127.0.0.1");
    ResultInfo result(request, RESULT_CODE_SOAP_FAULT);
    try {
        result.load_fault(response.fault());
    } catch (const ComError&) {
        // A reader error is how a malformed fault ends; the exchange catches it.
    }
    volatile std::size_t sink = std::string(result.get_fault_code()).size() +
                                std::string(result.get_fault_string()).size() +
                                std::string(result.get_error_msg()).size() +
                                static_cast<std::size_t>(result.get_error_code());
    (void)sink;
    return 0;
}
