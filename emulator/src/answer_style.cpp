/*
 * Changes the finished answer tree in place, in one of two forms, or leaves it alone for Literal.
 * The first child of the SOAP Body decides the path: a result can be turned into multiRef records,
 * while a fault keeps its shape under Encoded and gets a namespaced detail under Pieces. Both
 * forms first gather the elements into a list and then edit the tree, so nodes added or moved
 * along the way are not visited a second time.
 */
#include "answer_style.h"

#include <cstring>
#include <string>
#include <vector>

namespace mfpemu {

namespace {

constexpr const char* kEncodingNs = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr const char* kInstanceNs = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kSchemaNs = "http://www.w3.org/2001/XMLSchema";
constexpr const char* kErrorsNs = "urn:mfp-emulator:errors";
constexpr const char* kTraceNs = "urn:mfp-emulator:trace";

// Returns a pointer into `name` itself, so it lives no longer than that string: "m:Box" gives
// "Box", and a name without a colon comes back whole.
const char* local_name(const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

// Text, CDATA and comments do not count, so an element that holds only text is a leaf for
// encode().
bool has_element_child(pugi::xml_node node) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_element) return true;
    }
    return false;
}

// Adds the attribute only when it is missing, since XML forbids the same attribute twice on one
// element.
void declare(pugi::xml_node element, const char* name, const char* value) {
    if (!element.attribute(name)) element.append_attribute(name) = value;
}

// Every element below root, in document order.
std::vector<pugi::xml_node> elements_below(pugi::xml_node root) {
    std::vector<pugi::xml_node> found;
    struct Walker : pugi::xml_tree_walker {
        std::vector<pugi::xml_node>* found;
        bool for_each(pugi::xml_node& node) override {
            if (node.type() == pugi::node_element) found->push_back(node);
            // Returning false would end the traversal at this node.
            return true;
        }
    } walker;
    walker.found = &found;
    root.traverse(walker);
    return found;
}

// rpc/encoded: leaves typed as strings; each record moved into a multiRef
// of the Body, typed by its name, and referred to from where it stood.
void encode(pugi::xml_node envelope, pugi::xml_node body, pugi::xml_node result) {
    declare(envelope, "xmlns:SOAP-ENC", kEncodingNs);
    declare(envelope, "xmlns:xsi", kInstanceNs);
    declare(envelope, "xmlns:xsd", kSchemaNs);
    const char* ns = result.attribute("xmlns:m").value();
    int next_id = 0;
    // A parent comes before its children, so with a record A holding a record B, A becomes id0 and
    // takes B along; B then becomes id1 and leaves only its href inside id0.
    for (pugi::xml_node element : elements_below(result)) {
        // An empty element without attributes counts as a string too; one with attributes becomes
        // a record even if it holds only text.
        if (!has_element_child(element) && !element.first_attribute()) {
            element.append_attribute("xsi:type") = "xsd:string";
            continue;
        }
        const std::string id = "id" + std::to_string(next_id++);
        pugi::xml_node record = body.append_child("multiRef");
        record.append_attribute("id") = id.c_str();
        record.append_attribute("SOAP-ENC:root") = "0";
        record.append_attribute("xsi:type") =
            (std::string("m:") + local_name(element.name())).c_str();
        // The record stands beside the result element, out of reach of its xmlns:m, so the prefix
        // used in xsi:type is declared again here.
        record.append_attribute("xmlns:m") = ns;
        for (pugi::xml_attribute attribute : element.attributes()) {
            record.append_attribute(attribute.name()) = attribute.value();
        }
        while (element.first_attribute()) element.remove_attribute(element.first_attribute());
        while (pugi::xml_node child = element.first_child()) record.append_move(child);
        element.append_attribute("href") = ("#" + id).c_str();
    }
}

// The text as CDATA sections: one that holds "]]>" is cut inside it, as
// serialisers write such a text.
void append_cdata(pugi::xml_node parent, const std::string& text) {
    std::size_t from = 0;
    for (std::size_t at = text.find("]]>"); at != std::string::npos;
         at = text.find("]]>", at + 1)) {
        // Cuts after the two brackets: "a]]>b" becomes "a]]" and ">b", and neither section holds
        // the end mark.
        parent.append_child(pugi::node_cdata).set_value(text.substr(from, at + 2 - from).c_str());
        from = at + 2;
    }
    parent.append_child(pugi::node_cdata).set_value(text.substr(from).c_str());
}

// A text in pieces: a comment, its first half as text, a comment, its
// second half as CDATA.
void split_text(pugi::xml_node element) {
    const pugi::xml_node only = element.first_child();
    // Only an element whose single child is plain text is split; empty, mixed and nested ones stay
    // as they are.
    if (!only || only.next_sibling() || only.type() != pugi::node_pcdata) return;
    const std::string text = only.value();
    // Never inside a UTF-8 character, nor next to white space, which readers
    // that trim each piece would lose.
    const auto bad_cut = [&text](std::size_t at) {
        // A byte of the form 10xxxxxx continues a UTF-8 character, so a cut before it would break
        // that character.
        return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80 ||
               std::strchr(" \t\r\n", text[at]) != nullptr ||
               std::strchr(" \t\r\n", text[at - 1]) != nullptr;
    };
    // "ab cd" starts at 2, next to the blank, and moves back to 1: "a" and "b cd". At 0 the whole
    // text goes into the CDATA part.
    std::size_t cut = text.size() / 2;
    while (cut > 0 && bad_cut(cut)) --cut;
    const std::string head = text.substr(0, cut);
    element.remove_child(only);
    element.append_child(pugi::node_comment).set_value(" piece ");
    if (!head.empty()) element.append_child(pugi::node_pcdata).set_value(head.c_str());
    element.append_child(pugi::node_comment).set_value(" piece ");
    append_cdata(element, text.substr(cut));
}

// The fault's mfp entry in a namespace of its own, after another entry.
void namespace_detail(pugi::xml_node fault) {
    pugi::xml_node mfp = fault.child("detail").child("mfp");
    if (!mfp) return;
    mfp.set_name("d:mfp");
    mfp.append_attribute("xmlns:d") = kErrorsNs;
    for (pugi::xml_node child : mfp.children()) {
        if (child.type() == pugi::node_element)
            child.set_name(("d:" + std::string(child.name())).c_str());
    }
    // Placed before the mfp entry, so a reader has to look the entry up by name and not take the
    // first one.
    pugi::xml_node trace = mfp.parent().insert_child_before("e:trace", mfp);
    trace.append_attribute("xmlns:e") = kTraceNs;
    trace.text().set("answered by mfp-emulator");
}

}  // namespace

void restyle_answer(pugi::xml_document& doc, AnswerStyle style) {
    if (style == AnswerStyle::Literal) return;
    const pugi::xml_node envelope = doc.document_element();
    const pugi::xml_node body = envelope.first_element_by_path("SOAP-ENV:Body");
    const pugi::xml_node content = body.first_child();
    if (!content) return;
    const bool fault = std::strcmp(content.name(), "SOAP-ENV:Fault") == 0;
    if (style == AnswerStyle::Encoded) {
        if (!fault) encode(envelope, body, content);
        return;
    }
    // Done before the elements are gathered, so the new trace entry's text is split as well.
    if (fault) namespace_detail(content);
    for (pugi::xml_node element : elements_below(body)) split_text(element);
}

}  // namespace mfpemu
