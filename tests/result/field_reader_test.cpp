#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/xml_document.h"
#include "support/log_capture.h"
#include "tarnwick/record.h"
#include "tarnwick/result.h"
#include "tarnwick/xml_parse_util.h"

namespace tarnwick {
namespace {

using testing::LogCapture;

struct Read {
    std::vector<std::string> fields;
    std::vector<std::string> lines;
};

const char* const kUserTags[] = {"UserID", "UserLoginName", "UserName", "UserNameKana"};

// The rules as written: one map of the children, then one lookup per field.
Read by_map(const XmlNode& node) {
    LogCapture log;
    StringMap map;
    XmlParseUtil::parse_xml(node, map);
    Read read;
    for (const char* tag : kUserTags) {
        std::string value = "stale";
        XmlParseUtil::find_tag(map, tag, value);
        read.fields.push_back(value);
    }
    read.lines = log.messages();
    return read;
}

Read by_record(const XmlNode& node) {
    LogCapture log;
    UserInfo info;
    info.set_user_id("stale");
    info.set_user_name_kana("stale");
    info.set_attributes(node);
    Read read;
    read.fields = {info.get_user_id(), info.get_user_login_name(), info.get_user_name(),
                   info.get_user_name_kana()};
    read.lines = log.messages();
    return read;
}

// The record's own reader keeps every lenient rule of the map and lookups.
TEST(FieldReader, SameFieldsAndLinesAsTheMapAndLookups) {
    const char* const cases[] = {
        "<UserInfo><UserID>7</UserID><UserLoginName>al</UserLoginName><UserName>Al</UserName>"
        "<UserNameKana>A long kana text beyond sixteen</UserNameKana></UserInfo>",
        // Missing fields, empty elements, unknown ones.
        "<UserInfo><UserID/><Other>x</Other><UserName></UserName></UserInfo>",
        // Prefixes ignored, names case-sensitive, the later of two wins.
        "<UserInfo xmlns:p='u'><p:UserID>1</p:UserID><userid>2</userid><UserID>3</UserID>"
        "<q:r:UserName>n</q:r:UserName></UserInfo>",
        // An empty later child leaves the earlier value; text in pieces is joined.
        "<UserInfo><UserID>1</UserID><UserID/><UserName>a<!--c-->b</UserName></UserInfo>",
        "<UserInfo><UserID><![CDATA[a]]]]><![CDATA[>b]]></UserID><UserName>Hana &amp; "
        "<![CDATA[<Co>]]></UserName><UserLoginName><!--x--><i>1</i><!--y--></UserLoginName>"
        "<UserNameKana><i>1</i>2</UserNameKana></UserInfo>",
        // A nested element gives its text; CDATA and a lone comment.
        "<UserInfo><UserID><v>9<w>8</w></v></UserID><UserName><![CDATA[<x>]]></UserName>"
        "<UserLoginName><!--only--></UserLoginName></UserInfo>",
        "<UserInfo>text<!--c--></UserInfo>",
        "<UserInfo>lead<UserID>1</UserID>mid<UserName>a<b>c</b></UserName></UserInfo>",
        "<UserInfo/>",
        // Names one letter short of a field, or one past it, are not the field.
        "<UserInfo><UserI>1</UserI><UserNam>a</UserNam><UserNameKanaX>k</UserNameKanaX>"
        "<UserNameK>n</UserNameK><UserName>b</UserName></UserInfo>",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        XmlDocument doc;
        ASSERT_TRUE(doc.load(text));
        const Read expected = by_map(doc.root());
        const Read read = by_record(doc.root());
        EXPECT_EQ(read.fields, expected.fields);
        EXPECT_EQ(read.lines, expected.lines);
    }
}

// Text around the fields is skipped wherever it stands, the first text
// included (the parse keeps that one in its element, not as a node).
TEST(FieldReader, TextAroundTheFieldsIsSkippedInOrder) {
    XmlDocument doc;
    ASSERT_TRUE(
        doc.load("<UserInfo>lead<UserID>1</UserID>mid<UserName>a<b>c</b></UserName>"
                 "<UserLoginName><![CDATA[x]]>y</UserLoginName>tail</UserInfo>"));
    const Read read = by_record(doc.root());
    EXPECT_EQ(read.fields, (std::vector<std::string>{"1", "xy", "", ""}));
    EXPECT_EQ(read.lines, (std::vector<std::string>{
                              "Skip Tag []", "Skip Tag []", "Skip Tag [UserName]", "Skip Tag []",
                              "Not found tag[UserName]", "Not found tag[UserNameKana]"}));
}

// The same for the document records, whose class decides the fields.
TEST(FieldReader, DocumentRecordsOfEveryClass) {
    XmlDocument doc;
    ASSERT_TRUE(
        doc.load("<UserDocInfo><DocumentName>Scan</DocumentName><PageCount>3x</PageCount>"
                 "<DataSize>-1</DataSize><Color>color</Color><DocumentSize>A4</DocumentSize>"
                 "<FaxName>f</FaxName><SaveDate/></UserDocInfo>"));
    {
        LogCapture log;
        UserDocInfo info;
        info.set_attributes(doc.root());
        EXPECT_STREQ(info.get_name(), "Scan");
        EXPECT_EQ(info.get_total_page(), 3u);
        EXPECT_EQ(info.get_data_size(), 4294967295u);
        EXPECT_EQ(info.get_color_mode(), COLOR_MODE_COLOR);
        EXPECT_STREQ(info.get_page_size(), "A4");
        EXPECT_EQ(log.messages(),
                  (std::vector<std::string>{"Skip Tag [SaveDate]", "Not found tag[Resolution]",
                                            "Not found tag[SaveDate]"}));
    }
    {
        LogCapture log;
        FaxDocInfo info;
        info.set_fax_number("old");
        info.set_attributes(doc.root());
        EXPECT_STREQ(info.get_fax_name(), "f");
        EXPECT_STREQ(info.get_fax_number(), "");
        EXPECT_EQ(log.messages(),
                  (std::vector<std::string>{"Skip Tag [SaveDate]", "Not found tag[Resolution]",
                                            "Not found tag[SaveDate]", "Not found tag[FaxNumber]",
                                            "Not found tag[IFaxInfo]"}));
    }
}

// A record of 200,000 fields is read in time linear in its size (the bound
// is far above that and far below a quadratic reading).
TEST(FieldReader, WideRecordIsReadInLinearTime) {
    std::string text = "<UserInfo>";
    for (int i = 0; i < 200000; ++i) {
        const std::string n = std::to_string(i);
        text += "<F" + n + ">" + n + "</F" + n + ">";
    }
    text += "<UserID>last</UserID></UserInfo>";
    XmlDocument doc;
    ASSERT_TRUE(doc.load(text));
    const auto start = std::chrono::steady_clock::now();
    UserInfo user;
    user.set_attributes(doc.root());
    BoxInfo box;
    box.set_attributes(doc.root());  // through the string map
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_STREQ(user.get_user_id(), "last");
    EXPECT_LT(elapsed, std::chrono::seconds(10));
}

}  // namespace
}  // namespace tarnwick
