/*
 * Builds the SOAP answers as pugixml trees and turns them into text. Results, faults and two of
 * the broken bodies start from the same envelope skeleton and end in the same serialiser; results
 * and faults are restyled as whole trees just before that. The malformed body is the exception: it
 * is plain text, since a tree cannot be written out cut off in the middle.
 */
#include "soap_response.h"

#include <sstream>

#include "answer_style.h"
#include "soap_request.h"

namespace mfpemu {

namespace {

constexpr const char* kSoapEncodingNs = "http://schemas.xmlsoap.org/soap/encoding/";

// Declaration, Envelope and Body; returns the Body.
pugi::xml_node start_envelope(pugi::xml_document& doc) {
    // Nodes are written in document order, so the declaration has to be appended before the
    // Envelope.
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    pugi::xml_node env = doc.append_child("SOAP-ENV:Envelope");
    env.append_attribute("xmlns:SOAP-ENV") = kSoapEnvelopeNs;
    env.append_attribute("SOAP-ENV:encodingStyle") = kSoapEncodingNs;
    return env.append_child("SOAP-ENV:Body");
}

std::string to_text(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

}  // namespace

// content_ is a handle into doc_ and is usable only while doc_ lives. Method getBoxList gives the
// element m:getBoxListResponse.
SoapResponse::SoapResponse(const std::string& method, const std::string& ns) {
    pugi::xml_node body = start_envelope(doc_);
    content_ = body.append_child(("m:" + method + "Response").c_str());
    content_.append_attribute("xmlns:m") = ns.c_str();
}

std::string SoapResponse::str(AnswerStyle style) {
    // Restyling works on doc_ itself, not on a copy, so call this after the last append to
    // content().
    restyle_answer(doc_, style);
    return to_text(doc_);
}

std::string fault_envelope(const FaultInfo& fault, AnswerStyle style, bool with_detail) {
    pugi::xml_document doc;
    pugi::xml_node body = start_envelope(doc);
    pugi::xml_node f = body.append_child("SOAP-ENV:Fault");
    add_text(f, "faultcode", fault.faultcode);
    add_text(f, "faultstring", fault.faultstring);
    if (with_detail) {
        pugi::xml_node mfp = f.append_child("detail").append_child("mfp");
        // errorcode is a signed int, so it is converted here instead of going through add_uint,
        // which takes an unsigned value.
        add_text(mfp, "errorcode", std::to_string(fault.errorcode));
        add_text(mfp, "errormsg", fault.errormsg);
    }
    restyle_answer(doc, style);
    return to_text(doc);
}

std::string malformed_envelope() {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") +
           kSoapEnvelopeNs + "\"><SOAP-ENV:Body><m:Response><USER_INFO_LIST><UserCount>1</Use";
}

std::string envelope_without_body() {
    pugi::xml_document doc;
    pugi::xml_node body = start_envelope(doc);
    // Removing the Body afterwards leaves an Envelope with its usual attributes.
    body.parent().remove_child(body);
    return to_text(doc);
}

std::string envelope_with_only(const std::string& element) {
    pugi::xml_document doc;
    start_envelope(doc).append_child(element.c_str());
    return to_text(doc);
}

pugi::xml_node add_text(pugi::xml_node parent, const char* name, const std::string& value) {
    pugi::xml_node n = parent.append_child(name);
    // Skipping an empty value leaves the element without a text node. pugixml escapes the text on
    // saving, so a value a&b is written as a&amp;b.
    if (!value.empty()) n.text().set(value.c_str());
    return n;
}

pugi::xml_node add_uint(pugi::xml_node parent, const char* name, unsigned long value) {
    return add_text(parent, name, std::to_string(value));
}

}  // namespace mfpemu
