/*
 * Checks the record classes against tables that pair an element name and its text with the string
 * a getter must return. element_of turns a table into one XML element, expect_fields or
 * expect_map_fields loads it and fills records from it, and the results are compared as strings.
 * The table and the getter list are separate vectors tied together only by index, so getter i has
 * to read the member that element i fills, and a change to one list needs the same change in the
 * other. The two tests then supply these pairs, document records first, then box and user records.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/xml_document.h"
#include "record/record_fields.h"
#include "tarnwick/record.h"
#include "tarnwick/result.h"
#include "tarnwick/xml_parse_util.h"

// Every record read both ways the library has: straight from the element
// (set_attributes) and through the map of child name to text
// (reflect_attributes, which records of the application's own derived classes
// use). Each field gets a value of its own, so a field read into the wrong
// member, on either way, shows.

namespace tarnwick {
namespace {

// Records of a class of the application's own: set_attributes hands them the
// map.
struct MapUserDoc : UserDocInfo {};
// Adds no members, so the getters written for FaxDocInfo serve it too and a pointer to it fits the
// same record list.
struct MapFaxDoc : FaxDocInfo {};
struct MapBaseDoc : BaseDocInfo {};

// One row of a table. text and expected differ where the reader converts: "grayscale" goes in and
// the number of COLOR_MODE_GRAYSCALE, as text, comes out.
struct Field {
    const char* element;
    const char* text;  // as the device sends it
    std::string expected;
};

// Gives lambdas of different types one common type, so that text, number and flag getters can
// stand in one vector.
template <typename Record>
using Getter = std::function<std::string(const Record&)>;

// Brings numeric getters to text, so that one string comparison serves each row.
std::string number(unsigned int n) { return std::to_string(n); }

// Builds the element in table order; {"PageCount", "12"} becomes <PageCount>12</PageCount>. The
// text goes in unescaped, so a row holding & or < would have to carry it already escaped.
std::string element_of(const std::vector<Field>& fields) {
    std::string xml = "<Record>";
    for (const Field& f : fields) {
        // The std::string around f.element is needed: two C strings cannot be joined with +.
        xml += "<" + std::string(f.element) + ">" + f.text + "</" + f.element + ">";
    }
    return xml + "</Record>";
}

// Reads the element into each record and compares every field's getter.
template <typename Record>
void expect_fields(const std::vector<Field>& fields, const std::vector<Getter<Record>>& getters,
                   std::vector<Record*> records) {
    // Guards getters[i] below, which would run past the end if the getter list were the shorter. A
    // failure leaves this helper but not the test that called it.
    ASSERT_EQ(fields.size(), getters.size());
    XmlDocument doc;
    ASSERT_TRUE(doc.load(element_of(fields)));
    for (Record* record : records) {
        // Called through the base pointer with the same root for each record, so a library class
        // and a derived one are held to identical expectations.
        record->set_attributes(doc.root());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(getters[i](*record), fields[i].expected) << fields[i].element;
        }
    }
}

// The same through the record's own map reader, the map filled from the
// element.
template <typename Record>
void expect_map_fields(const std::vector<Field>& fields,
                       const std::vector<Getter<Record>>& getters) {
    ASSERT_EQ(fields.size(), getters.size());
    XmlDocument doc;
    ASSERT_TRUE(doc.load(element_of(fields)));
    StringMap map;
    // The two steps are called directly, not through set_attributes, so a plain library class is
    // read from the map as well, without a derived class for it.
    XmlParseUtil::parse_xml(doc.root(), map);
    Record record;
    RecordFields::reflect(record, map);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(getters[i](record), fields[i].expected) << fields[i].element;
    }
}

// The rows shared by the three document records. Their order is that of doc_getters, and joined
// puts a record's own rows after them.
const std::vector<Field> kDocFields = {
    {"DocumentName", "scan0007", "scan0007"},
    {"PageCount", "12", "12"},
    {"Resolution", "600x600", "600x600"},
    {"DataSize", "34567", "34567"},
    {"SaveDate", "2026-12-25T10:00:00", "2026-12-25T10:00:00"},
};

// A template because Getter<UserDocInfo> and Getter<BaseDocInfo> are unrelated types, even though
// the members read are the same for both.
template <typename Record>
std::vector<Getter<Record>> doc_getters() {
    return {
        [](const Record& r) { return std::string(r.get_name()); },
        [](const Record& r) { return number(r.get_total_page()); },
        [](const Record& r) { return std::string(r.get_resolution()); },
        [](const Record& r) { return number(r.get_data_size()); },
        [](const Record& r) { return std::string(r.get_timestamp()); },
    };
}

// Takes a by value and appends to that copy, so kDocFields stays as it is for the next block.
template <typename T>
std::vector<T> joined(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(RecordReaders, DocumentRecordsReadEachFieldIntoItsOwnMember) {
    {
        SCOPED_TRACE("BaseDocInfo");
        BaseDocInfo direct;
        MapBaseDoc mapped;
        expect_fields<BaseDocInfo>(kDocFields, doc_getters<BaseDocInfo>(), {&direct, &mapped});
    }
    {
        SCOPED_TRACE("UserDocInfo");
        // T is settled by kDocFields alone, which lets the extra rows be a plain braced list.
        const std::vector<Field> fields =
            joined(kDocFields, {{"Color", "grayscale", std::to_string(COLOR_MODE_GRAYSCALE)},
                                {"DocumentSize", "A4", "A4"}});
        std::vector<Getter<UserDocInfo>> getters =
            joined(doc_getters<UserDocInfo>(),
                   std::vector<Getter<UserDocInfo>>{
                       [](const UserDocInfo& r) { return std::to_string(r.get_color_mode()); },
                       [](const UserDocInfo& r) { return std::string(r.get_page_size()); }});
        UserDocInfo direct;
        MapUserDoc mapped;
        expect_fields<UserDocInfo>(fields, getters, {&direct, &mapped});
    }
    {
        SCOPED_TRACE("FaxDocInfo");
        const std::vector<Field> fields =
            joined(kDocFields, {{"FaxNumber", "0123456789", "0123456789"},
                                {"FaxName", "Head office", "Head office"},
                                {"IFaxInfo", "scan@example.com", "scan@example.com"}});
        std::vector<Getter<FaxDocInfo>> getters =
            joined(doc_getters<FaxDocInfo>(),
                   std::vector<Getter<FaxDocInfo>>{
                       [](const FaxDocInfo& r) { return std::string(r.get_fax_number()); },
                       [](const FaxDocInfo& r) { return std::string(r.get_fax_name()); },
                       [](const FaxDocInfo& r) { return std::string(r.get_ifax_info()); }});
        FaxDocInfo direct;
        MapFaxDoc mapped;
        expect_fields<FaxDocInfo>(fields, getters, {&direct, &mapped});
    }
}

TEST(RecordReaders, BoxAndUserRecordsReadEachFieldIntoItsOwnMember) {
    {
        SCOPED_TRACE("BoxInfo");
        const std::vector<Field> fields = {
            {"BoxName", "Scans", "Scans"},
            {"BoxNameKana", "Sukyan", "Sukyan"},
            {"BoxOwnerID", "alice", "alice"},
            {"BoxPassword", "1234", "1234"},
            {"SecurityOption", "private", "private"},
            {"DiskQuota", "100", "100"},
            {"AutoDelete", "7", "7"},
            {"BoxUsage", "42", "42"},
        };
        const std::vector<Getter<BoxInfo>> getters = {
            [](const BoxInfo& r) { return std::string(r.get_name()); },
            [](const BoxInfo& r) { return std::string(r.get_kana_name()); },
            [](const BoxInfo& r) { return std::string(r.get_owner_id()); },
            [](const BoxInfo& r) { return std::string(r.get_pass()); },
            [](const BoxInfo& r) { return std::string(r.get_security_mode_str()); },
            [](const BoxInfo& r) { return number(r.get_disk_quota()); },
            [](const BoxInfo& r) { return number(r.get_preservation_period()); },
            [](const BoxInfo& r) { return number(r.get_amount_of_use()); },
        };
        BoxInfo record;
        expect_fields<BoxInfo>(fields, getters, {&record});
    }
    {
        SCOPED_TRACE("FaxSendBoxInfo");
        FaxSendBoxInfo record;
        // Only "true" is tried, so a flag that was left false because its element was not read
        // fails here.
        expect_fields<FaxSendBoxInfo>({{"SendAutoDelete", "true", "true"}},
                                      {[](const FaxSendBoxInfo& r) {
                                          return std::string(r.is_auto_delete() ? "true" : "false");
                                      }},
                                      {&record});
    }
    {
        SCOPED_TRACE("BoxListInfo");
        const std::vector<Field> fields = {{"BoxName", "Scans", "Scans"},
                                           {"BoxOwnerID", "alice", "alice"},
                                           {"SecurityOption", "public", "public"}};
        const std::vector<Getter<BoxListInfo>> getters = {
            [](const BoxListInfo& r) { return std::string(r.get_name()); },
            [](const BoxListInfo& r) { return std::string(r.get_owner_id()); },
            [](const BoxListInfo& r) { return std::string(r.get_security_mode_str()); }};
        BoxListInfo record;
        expect_fields<BoxListInfo>(fields, getters, {&record});
        // The map reader fills a Record of its own, so nothing left in record by the direct read
        // above can hide a field it misses.
        expect_map_fields<BoxListInfo>(fields, getters);
    }
    {
        SCOPED_TRACE("UserInfo");
        const std::vector<Field> fields = {{"UserID", "17", "17"},
                                           {"UserLoginName", "alice", "alice"},
                                           {"UserName", "Alice Liddell", "Alice Liddell"},
                                           {"UserNameKana", "Arisu", "Arisu"}};
        const std::vector<Getter<UserInfo>> getters = {
            [](const UserInfo& r) { return std::string(r.get_user_id()); },
            [](const UserInfo& r) { return std::string(r.get_user_login_name()); },
            [](const UserInfo& r) { return std::string(r.get_user_name()); },
            [](const UserInfo& r) { return std::string(r.get_user_name_kana()); }};
        UserInfo record;
        expect_fields<UserInfo>(fields, getters, {&record});
        expect_map_fields<UserInfo>(fields, getters);
    }
}

}  // namespace
}  // namespace tarnwick
