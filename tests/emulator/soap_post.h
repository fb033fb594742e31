#pragma once

// A bare SOAP client for the emulator's own tests: builds a request envelope
// by hand and posts it with libcurl, so that nothing of the library is involved.

#include <pugixml.hpp>
#include <string>
#include <vector>

namespace mfpemu_test {

struct HttpAnswer {
    int curl_code = 0;  // CURLcode of the transfer (0 = complete)
    long status = 0;    // HTTP status, 0 when none arrived
    std::string body;
    std::string headers;  // the response's header lines, as received

    // Whether the response carried header `name` (case-insensitive), and its value.
    bool has_header(const std::string& name) const;
    std::string header(const std::string& name) const;

    // The body parsed; an empty document when it is no XML.
    pugi::xml_document xml() const;
    // Text of the first node the XPath selects ("" when none).
    std::string at(const char* xpath) const;
    // Number of nodes the XPath selects.
    std::size_t count(const char* xpath) const;
};

// <SOAP-ENV:Envelope ...><SOAP-ENV:Body><m:METHOD xmlns:m="NS">PARAMS</m:METHOD>...
std::string envelope(const std::string& method, const std::string& params,
                     const std::string& ns = "urn:test:boxservice");
// <name>value</name>
std::string p(const std::string& name, const std::string& value);
// The account parameters: UserName, UserPassword.
std::string account_params(const std::string& user = "", const std::string& password = "");
// The box parameters: BoxKind, BoxNumber, BoxPassword.
std::string box_params(const std::string& kind, const std::string& number,
                       const std::string& password = "");
// The account parameters of a device without login.
inline const std::string kAccount = account_params();

// POSTs `body` to the endpoint with the SOAPAction header.
HttpAnswer post(const std::string& endpoint, const std::string& body,
                const std::string& soap_action = "test", long timeout_ms = 10000);
// A plain GET of `url`, with extra request header lines ("Range: bytes=0-9").
HttpAnswer get(const std::string& url, long timeout_ms = 10000,
               const std::vector<std::string>& headers = {});
// post(envelope(method, params)) with the method as SOAPAction.
HttpAnswer call(const std::string& endpoint, const std::string& method, const std::string& params);

}  // namespace mfpemu_test
