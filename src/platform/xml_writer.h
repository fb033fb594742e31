#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

// Writes the text of a SOAP 1.1 request envelope into a string. One writer
// serves one message; it is not shared between threads.
//
//   XmlWriter w;
//   w.start_envelope();
//   w.start_body();
//   w.start_element("getUserList", "m", soap_namespace);
//   param.write_xml(w);                   // <UserName>...</UserName>, ...
//   w.end_element();
//   w.end_body();
//   w.end_envelope();
//   const std::string& text = w.str();
//
// gives, on one line:
//   <?xml version="1.0" encoding="UTF-8"?>
//   <SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/"
//     SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">
//   <SOAP-ENV:Body><m:getUserList xmlns:m="..."><UserName>...</UserName>
//   </m:getUserList></SOAP-ENV:Body></SOAP-ENV:Envelope>
//
// Text and attribute values are escaped: & < > " become entities, a carriage
// return becomes &#13; (a parser would otherwise turn it into a line feed),
// and every character that XML 1.0 cannot carry (control characters other
// than tab, line feed and carriage return, U+FFFE, U+FFFF, and bytes that are
// not well-formed UTF-8) is replaced by U+FFFD. Element names and prefixes are
// written as given. An element without content is written as <name/>.
class XmlWriter {
  public:
    static constexpr const char* ENVELOPE_NAMESPACE = "http://schemas.xmlsoap.org/soap/envelope/";
    static constexpr const char* ENCODING_NAMESPACE = "http://schemas.xmlsoap.org/soap/encoding/";
    static constexpr const char* ENVELOPE_PREFIX = "SOAP-ENV";

    // Room for a usual request from the start, so that it is written without
    // growing its buffers.
    XmlWriter();

    // Writes the XML declaration and opens SOAP-ENV:Envelope, binding the
    // envelope namespace. A non-empty encoding style is written as the
    // SOAP-ENV:encodingStyle attribute.
    void start_envelope(std::string_view encoding_style = ENCODING_NAMESPACE);
    // Opens SOAP-ENV:Body, with SOAP-ENV:encodingStyle when it is not empty.
    void start_body(std::string_view encoding_style = "");
    // Opens an element. With a prefix, the name is written prefix:name; with a
    // namespace URI, the element binds it to the prefix (xmlns:prefix="uri"),
    // or as the default namespace (xmlns="uri") when the prefix is empty.
    void start_element(const std::string& name, const std::string& prefix = "",
                       const std::string& namespace_uri = "");
    // Writes escaped text into the innermost open element.
    void write_string(const std::string& text);
    // Closes the innermost open element; does nothing when none is open.
    void end_element();
    // Closes the body (the innermost open element).
    void end_body();
    // Closes the envelope (the innermost open element).
    void end_envelope();

    // The text written so far.
    const std::string& str() const { return out_; }
    // The text, handed over; the writer is left empty.
    std::string take() { return std::move(out_); }

    // The text escaped as described above, for element text or a
    // double-quoted attribute value.
    static std::string escape(const std::string& text);

  private:
    static void append_escaped(std::string& out, std::string_view text);
    // The start tag's name is written in parts, without a text of its own.
    void open(std::string_view prefix, std::string_view name);
    // Writes prefix:name="value", or prefix="value" for an empty name.
    void attribute(std::string_view prefix, std::string_view name, std::string_view value);
    // Ends a start tag that is still open, before content is written.
    void close_start_tag();

    std::string out_;
    // Where the qualified names of the open elements stand in out_ (offset,
    // length): the end tags copy them from there.
    std::vector<std::pair<std::size_t, std::size_t>> open_;
    bool start_tag_open_ = false;
};

}  // namespace tarnwick
