#pragma once

// Writing answers: SOAP 1.1 envelopes for results and faults, and the broken
// bodies that misbehaviours send.

#include <pugixml.hpp>
#include <string>

#include "mfpemu/device.h"

namespace mfpemu {

// A result being built: Envelope/Body/m:METHODResponse, with `m` bound to the
// namespace of the request.
class SoapResponse {
  public:
    SoapResponse(const std::string& method, const std::string& ns);
    SoapResponse(const SoapResponse&) = delete;
    SoapResponse& operator=(const SoapResponse&) = delete;

    // The METHODResponse element; handlers append their answer element to it.
    pugi::xml_node content() { return content_; }
    // The envelope as text, without indentation, in the style given.
    std::string str(AnswerStyle style = AnswerStyle::Literal);

  private:
    pugi::xml_document doc_;
    pugi::xml_node content_;
};

struct FaultInfo {
    std::string faultcode;  // "SOAP-ENV:Client", "SOAP-ENV:Server", ...
    std::string faultstring;
    int errorcode = 0;
    std::string errormsg;
};

// An envelope whose Body holds the fault with detail/mfp/errorcode and
// errormsg, in the style given; without detail when with_detail is false.
std::string fault_envelope(const FaultInfo& fault, AnswerStyle style = AnswerStyle::Literal,
                           bool with_detail = true);

// Misbehaviour bodies.
std::string malformed_envelope();
std::string envelope_without_body();
std::string envelope_with_only(const std::string& element);

// Appends <name>value</name> (an empty element for an empty value).
pugi::xml_node add_text(pugi::xml_node parent, const char* name, const std::string& value);
pugi::xml_node add_uint(pugi::xml_node parent, const char* name, unsigned long value);

}  // namespace mfpemu
