/*
 * Checks how the document records fill themselves from an XML element, compare, copy and print.
 * Parsing goes through parse_root, and set_attributes then runs under a LogCapture, so a test can
 * compare both the getters and the logged "Not found tag" lines. The expected lines come from
 * not_found and are matched as an ordered list, which makes the order in which a record looks up
 * its tags part of the tested behaviour. Each XmlNode is read while the XmlDocument it came from
 * is still in scope.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com_error.h"
#include "platform/xml_document.h"
#include "record/record_fixture.h"
#include "support/log_capture.h"
#include "tarnwick/record.h"

namespace tarnwick {
namespace {

using testing::LogCapture;
using testing::not_found;
using testing::parse_root;
using Lines = std::vector<std::string>;

// The root declares the prefix m, so a test can write a child as <m:PageCount> or as <PageCount>
// and have well-formed XML either way.
std::string doc_xml(const std::string& children) {
    return "<DOC_INFO xmlns:m='urn:x'>" + children + "</DOC_INFO>";
}

// A missing tag has a different effect by kind of field: text becomes "", a number keeps its
// earlier value, and the colour falls to COLOR_MODE_UNKNOWN. An empty element counts as missing,
// so <PageCount/> leaves 5 pages and is logged.
TEST(UserDocInfoTest, SetAttributesReadsBaseFieldsThenColourThenPageSize) {
    struct {
        // When a tag is repeated, the last one with text wins: "b" replaces "a" and mixed replaces
        // color, while a closing <Color/> does not wipe the mixed already read.
        std::string children;
        const char* name;
        unsigned pages;  // the record starts with 5 pages and data size 6
        const char* resolution;
        // Numbers are read from their leading digits: "12 pages" gives 12 and " 7" gives 7. Text
        // without digits, such as "big", gives 0 and so does overwrite the 6; it is not logged,
        // since the tag was there.
        unsigned size;
        const char* timestamp;
        // Colour words match exactly. "Grayscale" and "color " with its trailing blank both end as
        // COLOR_MODE_UNKNOWN, again without a log line.
        COLOR_MODE color;
        const char* page_size;
        // Tags in lookup order: the five base fields, then Color, then DocumentSize. A child the
        // record does not know, such as FaxNumber in the second case, adds nothing here.
        Lines errors;
    } cases[] = {
        {"<DocumentName>scan1</DocumentName><PageCount>3</PageCount><Color>grayscale</Color>"
         "<DocumentSize>A4</DocumentSize>",
         "scan1", 3, "", 6, "", COLOR_MODE_GRAYSCALE, "A4",
         not_found({"Resolution", "DataSize", "SaveDate"})},
        {"<m:DocumentName>d</m:DocumentName><m:PageCount>2</m:PageCount>"
         "<m:Resolution>600x600</m:Resolution><m:DataSize>1024</m:DataSize>"
         "<m:SaveDate>2024-01-02T03:04:05</m:SaveDate><m:Color>color</m:Color>"
         "<m:DocumentSize>A3</m:DocumentSize><m:FaxNumber>1</m:FaxNumber>",
         "d",
         2,
         "600x600",
         1024,
         "2024-01-02T03:04:05",
         COLOR_MODE_COLOR,
         "A3",
         {}},
        {"", "", 5, "", 6, "", COLOR_MODE_UNKNOWN, "",
         not_found({"DocumentName", "PageCount", "Resolution", "DataSize", "SaveDate", "Color",
                    "DocumentSize"})},
        {"<PageCount>12 pages</PageCount><DataSize>big</DataSize><Color>Grayscale</Color>", "", 12,
         "", 0, "", COLOR_MODE_UNKNOWN, "",
         not_found({"DocumentName", "Resolution", "SaveDate", "DocumentSize"})},
        {"<PageCount/><DataSize> 7</DataSize><Color>monochrome</Color>", "", 5, "", 7, "",
         COLOR_MODE_MONOCHROME, "",
         not_found({"DocumentName", "PageCount", "Resolution", "SaveDate", "DocumentSize"})},
        {"<Color>mixed</Color><Color>color </Color>", "", 5, "", 6, "", COLOR_MODE_UNKNOWN, "",
         not_found(
             {"DocumentName", "PageCount", "Resolution", "DataSize", "SaveDate", "DocumentSize"})},
        {"<Color>color</Color><Color>mixed</Color><DocumentName>a</DocumentName>"
         "<DocumentName>b</DocumentName><Color/>",
         "b", 5, "", 6, "", COLOR_MODE_MIXED, "",
         not_found({"PageCount", "Resolution", "DataSize", "SaveDate", "DocumentSize"})},
    };
    for (const auto& c : cases) {
        std::string xml = doc_xml(c.children);
        XmlDocument doc;
        XmlNode node = parse_root(doc, xml);
        UserDocInfo info;
        // The record starts out filled, because on a fresh one a field that was reset could not be
        // told from a field that was left alone.
        info.set_name("old");
        info.set_resolution("old");
        info.set_timestamp("old");
        info.set_page_size("old");
        info.set_total_page(5);
        info.set_data_size(6);
        info.set_color_mode(COLOR_MODE_COLOR);
        // Capturing starts after the setters, so the lines compared below come from
        // set_attributes.
        LogCapture log;
        info.set_attributes(node);
        EXPECT_STREQ(info.get_name(), c.name) << xml;
        EXPECT_EQ(info.get_total_page(), c.pages) << xml;
        EXPECT_STREQ(info.get_resolution(), c.resolution) << xml;
        EXPECT_EQ(info.get_data_size(), c.size) << xml;
        EXPECT_STREQ(info.get_timestamp(), c.timestamp) << xml;
        EXPECT_EQ(info.get_color_mode(), c.color) << xml;
        EXPECT_STREQ(info.get_page_size(), c.page_size) << xml;
        EXPECT_EQ(log.messages_at("ERR  "), c.errors) << xml;
    }
}

// One element carries the children of both user and fax documents. Each record must pick out its
// own and pass over the rest without logging an error.
TEST(DocRecordTest, EachRecordReadsItsOwnChildrenThroughTheBase) {
    const std::string xml = doc_xml(
        "<DocumentName>fx</DocumentName><PageCount>1</PageCount><Resolution>200</Resolution>"
        "<DataSize>9</DataSize><SaveDate>d</SaveDate><FaxNumber>0123</FaxNumber>"
        "<FaxName>Office</FaxName><IFaxInfo>a@b</IFaxInfo><Color>color</Color>"
        "<DocumentSize>A4</DocumentSize>");
    XmlDocument doc;
    XmlNode node = parse_root(doc, xml);

    FaxDocInfo fax;
    // The call goes through a base reference, so the fax fields are filled only if set_attributes
    // dispatches on the real type of the object.
    BaseDocInfo& as_base = fax;
    LogCapture log;
    as_base.set_attributes(node);
    EXPECT_STREQ(fax.get_name(), "fx");
    EXPECT_STREQ(fax.get_fax_number(), "0123");
    EXPECT_STREQ(fax.get_fax_name(), "Office");
    EXPECT_STREQ(fax.get_ifax_info(), "a@b");

    // A plain base record reads the five common fields from the same element; the fax children,
    // Color and DocumentSize mean nothing to it.
    BaseDocInfo plain;
    plain.set_attributes(node);
    EXPECT_STREQ(plain.get_name(), "fx");
    EXPECT_EQ(plain.get_total_page(), 1u);
    EXPECT_STREQ(plain.get_resolution(), "200");
    EXPECT_EQ(plain.get_data_size(), 9u);
    EXPECT_STREQ(plain.get_timestamp(), "d");
    // The capture has been running since before the fax record was read, so this covers both
    // reads. It also has to hold for the exact list compared further down, which shares the same
    // log.
    EXPECT_TRUE(log.messages_at("ERR  ").empty());

    // A fax document without its fax children.
    XmlDocument bare_doc;
    FaxDocInfo bare;
    // FaxName is present but empty in the XML, so this value must be replaced by "" and the tag
    // must still be reported.
    bare.set_fax_name("old");
    bare.set_attributes(parse_root(bare_doc, doc_xml("<m:DocumentName>n</m:DocumentName>"
                                                     "<m:FaxName/><m:IFaxInfo>i</m:IFaxInfo>")));
    EXPECT_STREQ(bare.get_fax_name(), "");
    EXPECT_STREQ(bare.get_ifax_info(), "i");
    Lines errors(log.messages_at("ERR  "));
    // The base tags come before the fax tags. DocumentName and IFaxInfo are absent from the list
    // because their prefixed elements were found.
    EXPECT_EQ(errors, not_found({"PageCount", "Resolution", "DataSize", "SaveDate", "FaxNumber",
                                 "FaxName"}));

    // A default-constructed node refers to no element, and reading from it throws rather than
    // logging every tag as missing.
    EXPECT_THROW(plain.set_attributes(XmlNode()), ComError);
}

// Order is by byte value: "B" (0x42) sorts before "a" (0x61), and "doc" differs from "Doc". The
// last row needs bytes compared as unsigned, since 0xc3 held in a signed char would be negative
// and sort before 0x7f.
TEST(DocRecordTest, ComparisonsLookAtTheNameOnly) {
    struct {
        const char* a;
        const char* b;
        bool equal;
        bool less;
    } cases[] = {
        {"doc", "doc", true, false},       {"a", "b", false, true},      {"b", "a", false, false},
        {"B", "a", false, true},           {"doc", "Doc", false, false}, {"", "a", false, true},
        {"\x7f", "\xc3\xa9", false, true},
    };
    for (const auto& c : cases) {
        FaxDocInfo a, b;
        a.set_name(c.a);
        // Fax numbers differ in every row and so do the page counts, so the "doc" pair can be
        // equal only if both are ignored.
        a.set_fax_number("1");
        b.set_name(c.b);
        b.set_fax_number("2");
        b.set_total_page(4);
        EXPECT_EQ(a == b, c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(a < b, c.less) << c.a << " vs " << c.b;
    }
}

// Covers the copy constructor and the assignment operator separately, since a field can be lost in
// one and kept in the other.
TEST(DocRecordTest, CopiesCarryEveryField) {
    UserDocInfo user;
    user.set_name("n");
    user.set_total_page(1);
    user.set_resolution("r");
    user.set_data_size(2);
    user.set_timestamp("t");
    user.set_page_size("A4");
    user.set_color_mode(COLOR_MODE_MIXED);
    UserDocInfo user_copy(user);
    UserDocInfo user_assigned;
    user_assigned = user;
    for (const UserDocInfo* c : {&user_copy, &user_assigned}) {
        // The text form holds every field set above, so one comparison spans the whole record.
        EXPECT_EQ(c->toString(), user.toString());
        EXPECT_STREQ(c->get_timestamp(), "t");
        EXPECT_EQ(c->get_color_mode(), COLOR_MODE_MIXED);
    }
    FaxDocInfo fax;
    fax.set_name("f");
    fax.set_fax_number("1");
    fax.set_fax_name("2");
    fax.set_ifax_info("3");
    FaxDocInfo fax_copy(fax);
    FaxDocInfo fax_assigned;
    fax_assigned = fax;
    for (const FaxDocInfo* c : {&fax_copy, &fax_assigned}) {
        EXPECT_STREQ(c->get_name(), "f");
        EXPECT_STREQ(c->get_fax_number(), "1");
        EXPECT_STREQ(c->get_fax_name(), "2");
        EXPECT_STREQ(c->get_ifax_info(), "3");
    }
}

// Derived records put their own tag in front of the base text and append their own fields after
// it. The colour is printed as its number, so COLOR_MODE_GRAYSCALE appears as 2.
TEST(DocRecordTest, ToStringTexts) {
    BaseDocInfo base;
    base.set_name("scan");
    base.set_total_page(3);
    base.set_data_size(2048);
    base.set_resolution("600");
    base.set_timestamp("2024-05-06");
    UserDocInfo user;
    user.set_name("u");
    user.set_page_size("A4");
    user.set_color_mode(COLOR_MODE_GRAYSCALE);
    FaxDocInfo fax;
    fax.set_name("f");
    fax.set_fax_number("0123");
    fax.set_fax_name("Office");
    fax.set_ifax_info("a@b");
    // Printing through the base must still give the fax text, which relies on toString being
    // virtual.
    const BaseDocInfo& fax_base = fax;
    DocRemoveResult removed;
    removed.doc_name = "gone";
    removed.result_code = "0";

    struct {
        // Holds its own copy of the text, so the temporary records printed in the table may be
        // gone by the time the loop runs.
        std::string text;
        const char* expected;
    } cases[] = {
        {base.toString(),
         "<BaseDocInfo> (Name[scan] PageCount[3] DataSize[2048] Resolution[600] "
         "Tiemstamp[2024-05-06]"},
        {UserDocInfo().toString(),
         "<UserDocInfo> <BaseDocInfo> (Name[] PageCount[0] DataSize[0] Resolution[] Tiemstamp[] "
         "PageSize[] ColorMode[0]"},
        {user.toString(),
         "<UserDocInfo> <BaseDocInfo> (Name[u] PageCount[0] DataSize[0] Resolution[] Tiemstamp[] "
         "PageSize[A4] ColorMode[2]"},
        {fax_base.toString(),
         "<FaxDocInfo> <BaseDocInfo> (Name[f] PageCount[0] DataSize[0] Resolution[] Tiemstamp[] "
         "Fax(No[0123] Name[Office]) iFax[a@b]"},
        {removed.toString(), "<DocRemoveResult> ErrCode[0] DocName[gone]"},
        {DocRemoveResult().toString(), "<DocRemoveResult> ErrCode[] DocName[]"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
}  // namespace tarnwick
