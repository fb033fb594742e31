/*
 * Exercises the XML reader on small literal documents: how nodes are walked, named and read as
 * text, what a failed load leaves behind, and how XmlParseUtil turns an element's children into a
 * StringMap and reads strings and numbers back. Documents that should load go through parse(),
 * which fills a document the test owns and returns its root, so the document stays in scope while
 * its nodes are used. Tests that check log messages create their LogCapture before the calls that
 * log. Inputs that differ only in data sit in tables, with the input added to the failure message.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/com_error.h"
#include "platform/xml_document.h"
#include "support/log_capture.h"
#include "tarnwick/xml_parse_util.h"

namespace tarnwick {
namespace {

using testing::LogCapture;

// The check is an EXPECT because gtest's ASSERT macros need a function returning void. A text that
// fails to load is therefore reported and the test goes on with whatever root the document gives.
// The caller passes the document in so that it outlives the returned node.
XmlNode parse(XmlDocument& doc, const std::string& text) {
    EXPECT_TRUE(doc.load(text)) << text;
    return doc.root();
}

// Takes a plain function pointer, so only lambdas without captures fit and each call has to build
// its inputs inside. An exception of another type is not caught here and fails the test through
// gtest.
void expect_invalid_pointer(void (*call)()) {
    try {
        call();
        ADD_FAILURE() << "no ComError";
    } catch (const ComError& e) {
        EXPECT_EQ(e.code(), 0x80004003u);
        EXPECT_STREQ(e.what(), "Invalid pointer");
    }
}

TEST(ComErrorTest, MessageForCode) {
    // The IDispatch number is the code minus 0x80040200: 0x80040264 gives 0x64, which is 100, and
    // 0x8004FFFF gives 65023. The rows just outside that range, 0x80040200 and 0x80050000, pin
    // both ends, since offset 0 counts as unknown. The row 0x1 shows that hex digits are not
    // padded.
    struct {
        std::uint32_t code;
        const char* expected;
    } cases[] = {
        {0x80004003u, "Invalid pointer"},          {0x80040201u, "IDispatch error #1"},
        {0x80040264u, "IDispatch error #100"},     {0x8004FFFFu, "IDispatch error #65023"},
        {0x80040200u, "Unknown error 0x80040200"}, {0x80050000u, "Unknown error 0x80050000"},
        {0x800A1518u, "Unknown error 0x800A1518"}, {0x1u, "Unknown error 0x1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComError::message_for(c.code), c.expected) << std::hex << c.code;
        EXPECT_STREQ(ComError(c.code).what(), c.expected) << std::hex << c.code;
    }
    // A message passed along with the code takes the place of the looked-up text.
    EXPECT_STREQ(ComError(0x80004005u, "Couldn't connect to server").what(),
                 "Couldn't connect to server");
}

TEST(XmlNodeTest, NamesKindsAndChildrenOfEveryKind) {
    XmlDocument doc;
    // The prefix a is never declared, yet the text must load: prefixes are only part of the
    // written name. The processing instruction yields no node, which leaves four children:
    // comment, text, a:Item and b.
    XmlNode root = parse(
        doc, "<s:Body xmlns:s='urn:x'><!--c-->text<?pi no node?><a:Item>1</a:Item><b/></s:Body>");
    EXPECT_STREQ(root.local_name(), "Body");
    EXPECT_STREQ(root.name(), "s:Body");
    EXPECT_TRUE(root.is_element());
    // Stops the test on a wrong count, as the indices used below would then point at other nodes.
    ASSERT_EQ(root.child_count(), 4u);
    EXPECT_FALSE(root.child(0).is_element());  // comment
    EXPECT_STREQ(root.child(0).local_name(), "");
    EXPECT_FALSE(root.child(1).is_element());  // text
    EXPECT_TRUE(root.child(1).as_element().is_null());
    EXPECT_STREQ(root.child(2).local_name(), "Item");
    // On an element as_element gives the same node, while on the text node above it gives a null
    // one.
    EXPECT_EQ(root.child(2).as_element(), root.child(2));
    EXPECT_STREQ(root.child(3).local_name(), "b");
    // An index one past the end gives a null node and does not throw.
    EXPECT_TRUE(root.child(4).is_null());
    EXPECT_EQ(root.first_child(), root.child(0));
    EXPECT_EQ(root.child(2).next_sibling(), root.child(3));
    EXPECT_TRUE(root.child(3).next_sibling().is_null());
}

TEST(XmlNodeTest, TextConcatenatesDescendantTextAndDropsBlankText) {
    XmlDocument doc;
    XmlNode root = parse(doc, "<r>a<x>b<y>c</y></x><![CDATA[d]]>\n  <z>  </z></r>");
    // The pieces a, b, c and d come from three depths and a CDATA section. The line break before z
    // and the blanks inside it add nothing.
    EXPECT_EQ(root.text(), "abcd");
    EXPECT_EQ(root.first_descendant("z").text(), "");
    EXPECT_EQ(root.first_descendant("y").text(), "c");
    // Loading again replaces what doc held, so root from above is not used after this point. The
    // blanks around the ampersand stay because the text as a whole is not blank.
    EXPECT_EQ(parse(doc, "<r>a &amp; b</r>").text(), "a & b");
}

TEST(XmlNodeTest, FirstDescendantMatchesTagAsWrittenInDocumentOrder) {
    XmlDocument doc;
    XmlNode root = parse(doc, "<r><a><m:x>1</m:x></a><x>2</x><m:x>3</m:x></r>");
    // The first element whose local name is x is the nested m:x, but the search compares the full
    // written tag, so it passes over that one and finds the 2.
    EXPECT_EQ(root.first_descendant("x").text(), "2");
    // Document order goes into a before its siblings, so the nested 1 is met before the 3.
    EXPECT_EQ(root.first_descendant("m:x").text(), "1");
    EXPECT_TRUE(root.first_descendant("r").is_null());  // the node itself is no descendant
    EXPECT_TRUE(root.first_descendant("X").is_null());
}

TEST(XmlNodeTest, MissingNodeRaisesInvalidPointer) {
    expect_invalid_pointer([] { (void)XmlNode().local_name(); });
    expect_invalid_pointer([] { (void)XmlNode().child_count(); });
    expect_invalid_pointer([] { (void)XmlNode().text(); });
    expect_invalid_pointer([] { (void)XmlNode().first_descendant("a"); });
    expect_invalid_pointer([] { (void)XmlNode().as_element(); });
    // The map is built inside the lambda because a capture would stop it converting to a function
    // pointer.
    expect_invalid_pointer([] {
        StringMap map;
        XmlParseUtil::parse_xml(XmlNode(), map);
    });
    expect_invalid_pointer([] { (void)XmlParseUtil::get_str_value_from_simple_type(XmlNode()); });
    expect_invalid_pointer([] { (void)XmlParseUtil::get_uint_value_from_simple_type(XmlNode()); });
}

TEST(XmlDocumentTest, RejectsEmptyAndMalformedText) {
    // One document takes all the loads in turn, so the checks also cover what one load leaves for
    // the next: a failure leaves a null root and an error text, and a later success clears that
    // text.
    XmlDocument doc;
    EXPECT_FALSE(doc.load(""));
    EXPECT_TRUE(doc.root().is_null());
    EXPECT_FALSE(doc.load("<a><b></a>"));
    EXPECT_TRUE(doc.root().is_null());
    EXPECT_STRNE(doc.error(), "");
    EXPECT_TRUE(doc.load("<a/>"));
    EXPECT_STREQ(doc.error(), "");
}

TEST(XmlDocumentTest, ExpandsNoDeclaredEntity) {
    XmlDocument doc;
    XmlNode root = parse(doc, "<!DOCTYPE r [<!ENTITY e 'boom'>]><r>&e;</r>");
    // Only the absence of the declared value is fixed here; what stands in place of the reference
    // is left open.
    EXPECT_EQ(root.text().find("boom"), std::string::npos);
}

TEST(XmlParseUtilTest, ParseXmlEntersSimpleChildrenByLocalName) {
    LogCapture log;
    XmlDocument doc;
    // Each child covers one rule: plain text is entered, an empty element is skipped, a prefix is
    // dropped from the key, a single inner element lends its text, a repeated tag keeps its last
    // value, and two inner elements are skipped.
    XmlNode root =
        parse(doc,
              "<BOX_INFO><BoxName>Scans</BoxName><BoxNameKana/>"
              "<p:Owner xmlns:p='urn:p'>alice</p:Owner><Nested><Inner>7</Inner></Nested>"
              "<Twice>a</Twice><Twice>b</Twice><Two><a>1</a><b>2</b></Two>text</BOX_INFO>");
    StringMap map;
    // An entry made beforehand has to survive, since parse_xml adds to the map without clearing
    // it.
    map.set("Kept", "old");
    XmlParseUtil::parse_xml(root, map);

    struct {
        const char* key;
        const char* value;  // null: absent
    } cases[] = {
        {"BoxName", "Scans"}, {"BoxNameKana", nullptr}, {"Owner", "alice"}, {"p:Owner", nullptr},
        {"Nested", "7"},      {"Twice", "b"},           {"Two", nullptr},   {"Kept", "old"},
    };
    for (const auto& c : cases) {
        const std::string* value = map.find(c.key);
        if (c.value == nullptr) {
            EXPECT_EQ(value, nullptr) << c.key;
        } else {
            ASSERT_NE(value, nullptr) << c.key;
            EXPECT_EQ(*value, c.value) << c.key;
        }
    }
    // BoxName, Owner, Nested, Twice and Kept.
    EXPECT_EQ(map.size(), 5u);
    EXPECT_TRUE(log.has_message("Skip Tag [BoxNameKana]"));
    EXPECT_TRUE(log.has_message("Skip Tag [Two]"));
    EXPECT_TRUE(log.has_message("Skip Tag []"));  // the trailing text node
    // Exactly the three skips checked above. Level names are padded to five characters, hence the
    // blank after FINE.
    EXPECT_EQ(log.messages_at("FINE ").size(), 3u);
}

// An element whose children are text, CDATA sections and comments holds
// their text and CDATA pieces in order, as XML defines its text; elements
// beside text, two inner elements, or no node at all are still skipped.
TEST(XmlParseUtilTest, TextsInSeveralPieces) {
    // A CDATA section cannot contain its own end mark, so a]]>b is split over two sections, a]]
    // and >b. A blank in CDATA is kept, unlike blank plain text. An element with only a comment is
    // entered as an empty value, whereas one with no content at all is skipped.
    struct {
        const char* content;
        const char* value;  // null: skipped
    } cases[] = {
        {"Ad<!-- c -->min", "Admin"},
        {"<![CDATA[a]]]]><![CDATA[>b]]>", "a]]>b"},
        {"Hana &amp; <![CDATA[<Co>]]>", "Hana & <Co>"},
        {"<!-- lead -->x<?pi y?>y<!-- tail -->", "xy"},
        {"<![CDATA[ ]]>", " "},
        {"<!-- only -->", ""},
        {"<!-- c --><Inner>7<!-- d -->8</Inner>", "78"},
        {"<Inner>7</Inner><!-- c -->", "7"},
        {"a<Inner>7</Inner>", nullptr},
        {"<Inner>7</Inner><![CDATA[x]]>", nullptr},
        {"<a>1</a><!-- c --><b>2</b>", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        LogCapture log;
        XmlDocument doc;
        // The second child n holds its number in two pieces around a comment, so every row also
        // checks that 3 and 1 are joined to 31 before the number is read.
        XmlNode root = parse(doc, std::string("<R><F>") + c.content + "</F><n>3<!--c-->1</n></R>");
        StringMap map;
        XmlParseUtil::parse_xml(root, map);
        const std::string* value = map.find("F");
        if (c.value == nullptr) {
            EXPECT_EQ(value, nullptr);
            EXPECT_TRUE(log.has_message("Skip Tag [F]"));
        } else {
            // Guards the dereference below; a failure here ends the whole test, not just this row.
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(*value, c.value);
            EXPECT_EQ(XmlParseUtil::get_str_value_from_simple_type(root.first_child()), c.value);
        }
        unsigned int number = 0;
        EXPECT_TRUE(XmlParseUtil::find_tag(map, "n", number));
        EXPECT_EQ(number, 31u);
        EXPECT_EQ(XmlParseUtil::get_uint_value_from_simple_type(root.child(1)), 31u);
    }
}

TEST(XmlParseUtilTest, FindTagHitsAndMisses) {
    LogCapture log;
    StringMap map;
    map.set("BoxName", "Scans");
    map.set("Count", "42");

    // Starts with a value that a miss must wipe: the string form of find_tag empties its output
    // when the key is absent.
    std::string text = "stale";
    EXPECT_TRUE(XmlParseUtil::find_tag(map, "BoxName", text));
    EXPECT_EQ(text, "Scans");
    EXPECT_FALSE(XmlParseUtil::find_tag(map, "BoxNameKana", text));
    EXPECT_EQ(text, "");

    unsigned int number = 7;
    EXPECT_TRUE(XmlParseUtil::find_tag(map, "Count", number));
    EXPECT_EQ(number, 42u);
    // The number form differs from the string form: a miss leaves the caller's value alone, so a
    // default set beforehand survives.
    number = 7;
    EXPECT_FALSE(XmlParseUtil::find_tag(map, "Missing", number));
    EXPECT_EQ(number, 7u);

    // Only the two misses are logged as errors, in the order of the calls.
    EXPECT_EQ(log.messages_at("ERR  "),
              (std::vector<std::string>{"Not found tag[BoxNameKana]", "Not found tag[Missing]"}));
}

// Past the few keys a scan serves, the map keeps one value per key, its
// insertion order and its lookups; a cleared map starts empty.
TEST(XmlParseUtilTest, StringMapOfManyKeys) {
    StringMap map;
    // The second round repeats everything on a cleared map, where keys or positions left from the
    // first would show up as a wrong size or order.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        map.clear();
        for (int i = 0; i < 5000; ++i) map.set(("K" + std::to_string(i)).c_str(), "a");
        // Overwrites the even keys only: K4 becomes b4 while K5 keeps a. The walk below then
        // proves that replacing a value does not move its entry.
        for (int i = 0; i < 5000; i += 2) {
            const std::string value = "b" + std::to_string(i);
            map.assign(("K" + std::to_string(i)).c_str(), value.data(), value.size());
        }
        ASSERT_EQ(map.size(), 5000u);
        int i = 0;
        for (const StringMap::Entry& entry : map) {
            EXPECT_EQ(entry.first, "K" + std::to_string(i));
            EXPECT_EQ(entry.second, i % 2 == 0 ? "b" + std::to_string(i) : "a");
            ++i;
        }
        ASSERT_NE(map.find("K4998"), nullptr);
        EXPECT_EQ(*map.find("K4998"), "b4998");
        EXPECT_EQ(map.find("K5000"), nullptr);
        // Lookups are case-sensitive: K1 is in the map, k1 is not.
        EXPECT_EQ(map.find("k1"), nullptr);
    }
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.find("K1"), nullptr);
    EXPECT_EQ(map.begin(), map.end());
}

TEST(XmlParseUtilTest, NumberReadings) {
    // Reading skips leading white space, takes one sign and stops at the first character that is
    // no digit; no digits give 0. Values out of range are held at the limit. A negative text read
    // as unsigned wraps modulo 2^32, so -1 gives 4294967295, and -99999999999 is first held at
    // -2147483648 and then gives 2147483648. The lowest int is written as -2147483647 - 1 because
    // the literal 2147483648 does not fit an int.
    struct {
        const char* text;
        int as_int;
        unsigned int as_uint;
    } cases[] = {
        {"42", 42, 42u},
        {" 42abc", 42, 42u},
        {"\t+7", 7, 7u},
        {"-1", -1, 4294967295u},
        {"", 0, 0u},
        {"abc", 0, 0u},
        {"- 5", 0, 0u},
        {"2147483647", 2147483647, 2147483647u},
        {"2147483648", 2147483647, 2147483648u},
        {"4294967295", 2147483647, 4294967295u},
        {"99999999999999999999", 2147483647, 4294967295u},
        {"-2147483648", -2147483647 - 1, 2147483648u},
        {"-99999999999", -2147483647 - 1, 2147483648u},
    };
    for (const auto& c : cases) {
        XmlDocument doc;
        XmlNode node = parse(doc, std::string("<n>") + c.text + "</n>");
        EXPECT_EQ(XmlParseUtil::get_int_value_from_simple_type(node), c.as_int) << c.text;
        EXPECT_EQ(XmlParseUtil::get_uint_value_from_simple_type(node), c.as_uint) << c.text;
    }
    XmlDocument doc;
    // Read directly, an empty element is an empty string, although parse_xml skips such an
    // element.
    EXPECT_EQ(XmlParseUtil::get_str_value_from_simple_type(parse(doc, "<n/>")), "");
}

}  // namespace
}  // namespace tarnwick
