#include "soap_request.h"

#include <pugixml.hpp>
#include <vector>

#include "xml_names.h"

namespace mfpemu {

namespace {

Param param_of(const pugi::xml_node& element) {
    Param p;
    p.name = element.name();
    p.local_name = local_name(element);
    p.namespace_uri = namespace_of(element);
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        p.attributes.emplace_back(a.name(), a.value());
    }
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) p.value += c.value();
    }
    return p;
}

bool is_element(const pugi::xml_node& n) { return n.type() == pugi::node_element; }

pugi::xml_node next_element(pugi::xml_node n) {
    while (n && !is_element(n)) n = n.next_sibling();
    return n;
}

// Copies the element children of `method` into `out`, walking the tree with
// an explicit stack so that a hostile depth costs no call stack. False when
// some element lies deeper than kMaxParamDepth.
bool read_params(const pugi::xml_node& method, std::vector<Param>& out) {
    struct Level {
        std::vector<Param>* siblings;  // where the elements of this level go
        pugi::xml_node next;           // the next element to read at this level
    };
    std::vector<Level> stack{{&out, next_element(method.first_child())}};
    while (!stack.empty()) {
        Level& level = stack.back();
        if (!level.next) {
            stack.pop_back();
            continue;
        }
        pugi::xml_node element = level.next;
        level.next = next_element(element.next_sibling());
        std::vector<Param>* siblings = level.siblings;  // `level` may move below
        siblings->push_back(param_of(element));
        pugi::xml_node first_child = next_element(element.first_child());
        if (!first_child) continue;
        if (stack.size() >= kMaxParamDepth) return false;
        stack.push_back({&siblings->back().children, first_child});
    }
    return true;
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
    pugi::xml_node method = next_element(soap_body.first_child());
    if (!method) {
        record.parse_error = "no method element";
        return;
    }
    record.method = local_name(method);
    record.method_qualified = method.name();
    record.method_namespace = namespace_of(method);
    if (!read_params(method, record.params)) {
        // Nothing half-read is kept: the handlers never see this request.
        record.params.clear();
        record.parse_error = "parameters nested deeper than " + std::to_string(kMaxParamDepth);
        return;
    }
    record.parsed = true;
}

}  // namespace mfpemu
