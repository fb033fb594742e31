#pragma once

// What the emulator received: one record per HTTP request to the BoxService
// endpoint (and, in a recorder of its own, per GET of a file), taken before
// any misbehaviour or handler runs.

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace mfpemu {

// One parameter element of the method element, as written by the client.
struct Param {
    std::string name;           // element name as written (a prefix would show: "m:BoxKind")
    std::string local_name;     // without its prefix ("BoxKind")
    std::string namespace_uri;  // bound to its prefix, or the default namespace; "" if none
    std::string value;          // its own text (text children concatenated); empty for a container
    std::vector<std::pair<std::string, std::string>> attributes;  // as written, in order
    std::vector<Param> children;  // child elements, in document order

    // The first child of that name, or nullptr.
    const Param* child(const std::string& child_name) const;
};

struct RequestRecord {
    std::string http_method;  // "POST" (SOAP) or "GET" (a file)
    std::string path;         // HTTP path ("/SOAP/BoxService")
    // Every request header as received, ordered by name (case-insensitively).
    std::vector<std::pair<std::string, std::string>> headers;
    std::string soap_action;  // SOAPAction header, raw (quotes kept); empty if absent
    bool has_soap_action = false;
    std::string content_type;  // Content-Type header, raw
    std::string body;          // the raw request body
    // When the request arrived (its headers and body were read), on the
    // monotonic clock: spacing between requests is measured on it.
    std::chrono::steady_clock::time_point received_at{};

    bool parsed = false;             // envelope, Body and method element found
    std::string parse_error;         // why not, when !parsed
    std::string envelope_namespace;  // namespace URI of the Envelope element
    std::string method;              // local name of the Body's first element
    std::string method_qualified;    // its name as written ("m:getUserList")
    std::string method_namespace;    // namespace URI bound to its prefix ("" if none)
    std::vector<Param> params;       // its child elements, in order

    // The first top-level parameter of that name, or nullptr.
    const Param* param(const std::string& name) const;
    // Its value, or "" when there is none.
    std::string value(const std::string& name) const;
    // The top-level parameter names in order ("UserName", "UserPassword", ...).
    std::vector<std::string> param_names() const;
    // The first header of that name (case-insensitive), or "".
    std::string header(const std::string& name) const;
};

}  // namespace mfpemu
