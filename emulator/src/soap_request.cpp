#include "soap_request.h"

#include <pugixml.hpp>

#include "xml_names.h"

namespace mfpemu {

namespace {

Param read_param(const pugi::xml_node& element) {
    Param p;
    p.name = element.name();
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        p.attributes.emplace_back(a.name(), a.value());
    }
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            p.value += c.value();
        } else if (c.type() == pugi::node_element) {
            p.children.push_back(read_param(c));
        }
    }
    return p;
}

}  // namespace

void parse_soap_request(const std::string& body, RequestRecord& record) {
    record.parsed = false;
    pugi::xml_document doc;
    // A whitespace-only value is kept when it is the element's only content, so
    // that a box number of blanks is seen as sent.
    pugi::xml_parse_result res = doc.load_buffer(
        body.data(), body.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!res) {
        record.parse_error = std::string("XML: ") + res.description();
        return;
    }
    pugi::xml_node envelope = doc.document_element();
    if (!envelope || local_name(envelope) != "Envelope") {
        record.parse_error = "no Envelope";
        return;
    }
    record.envelope_namespace = namespace_of(envelope);
    pugi::xml_node soap_body = child_by_local_name(envelope, "Body");
    if (!soap_body) {
        record.parse_error = "no Body";
        return;
    }
    pugi::xml_node method = soap_body.find_child(
        [](const pugi::xml_node& n) { return n.type() == pugi::node_element; });
    if (!method) {
        record.parse_error = "no method element";
        return;
    }
    record.method = local_name(method);
    record.method_qualified = method.name();
    record.method_namespace = namespace_of(method);
    for (pugi::xml_node c = method.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) record.params.push_back(read_param(c));
    }
    record.parsed = true;
}

}  // namespace mfpemu
