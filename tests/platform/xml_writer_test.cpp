/*
 * Drives XmlWriter through nested start, write and end calls and compares the collected text with
 * complete XML strings. An end call closes the element started last, and its closing tag repeats
 * the prefix given at the start. The last test sends each text both through the static escape call
 * and through an element, so the two ways must agree.
 */
#include "platform/xml_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

// UserPassword is closed with nothing written inside, so it comes out as one empty tag. Without
// arguments start_envelope writes an encodingStyle attribute, while start_body writes none.
TEST(XmlWriter, EnvelopeWithMethodAndParameters) {
    XmlWriter w;
    w.start_envelope();
    w.start_body();
    w.start_element("getUserList", "m", "urn:box");
    w.start_element("UserName");
    w.write_string("alice");
    w.end_element();
    w.start_element("UserPassword");
    w.end_element();
    w.end_element();
    w.end_body();
    w.end_envelope();
    EXPECT_EQ(w.str(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
              "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
              " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
              "<SOAP-ENV:Body><m:getUserList xmlns:m=\"urn:box\">"
              "<UserName>alice</UserName><UserPassword/>"
              "</m:getUserList></SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

// A namespace without a prefix is declared as xmlns, one with a prefix as xmlns:m, and a prefix
// alone declares nothing. The XML declaration comes with the envelope, so bare elements lack it.
TEST(XmlWriter, ElementForms) {
    const struct {
        const char* prefix;
        const char* ns;
        const char* expected;
    } cases[] = {
        {"", "", "<e>t</e>"},
        {"m", "", "<m:e>t</m:e>"},
        {"", "urn:a", "<e xmlns=\"urn:a\">t</e>"},
        {"m", "urn:a&b", "<m:e xmlns:m=\"urn:a&amp;b\">t</m:e>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        XmlWriter w;
        w.start_element("e", c.prefix, c.ns);
        w.write_string("t");
        w.end_element();
        EXPECT_EQ(w.str(), c.expected);
    }
}

TEST(XmlWriter, EnvelopeAttributesOnlyWhenGiven) {
    XmlWriter w;
    // An empty argument drops the encodingStyle attribute that the default would write.
    w.start_envelope("");
    w.start_body("urn:enc");
    w.end_body();
    w.end_body();  // nothing left open: ignored
    w.end_envelope();
    EXPECT_EQ(w.str(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
              "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
              "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"urn:enc\"/></SOAP-ENV:Envelope>");
}

// Malformed UTF-8 gives one U+FFFD per byte: the two bytes left of a cut three-byte sequence give
// two. A well-formed but disallowed character such as U+FFFE gives one for its three bytes. CR
// becomes a character reference because an XML parser would otherwise read it back as LF.
TEST(XmlWriter, Escaping) {
    const struct {
        // std::string keeps the length, since one input has a NUL in the middle that would end a C
        // string.
        std::string in;
        std::string out;
    } cases[] = {
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e'f"},
        {"tab\tlf\ncr\r", "tab\tlf\ncr&#13;"},
        {std::string("nul\0x", 5), "nul\xEF\xBF\xBDx"},
        {"bell\x07 esc\x1B", "bell\xEF\xBF\xBD esc\xEF\xBF\xBD"},
        {"del\x7F", "del\x7F"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // U+FFFE, U+FFFF
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong
        {"bad\xFFok", "bad\xEF\xBF\xBDok"},                                        // stray byte
        {"cut\xE2\x82", "cut\xEF\xBF\xBD\xEF\xBF\xBD"},                            // truncated
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // > U+10FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(XmlWriter::escape(c.in), c.out);
        XmlWriter w;
        w.start_element("v");
        w.write_string(c.in);
        w.end_element();
        EXPECT_EQ(w.str(), "<v>" + c.out + "</v>");
    }
}

}  // namespace
}  // namespace tarnwick
