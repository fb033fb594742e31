/*
 * Fixes how the box records take their values from parsed XML, compare, copy and print themselves.
 * Most tests walk a table: a row's XML is parsed, a record is preset with recognisable values, a
 * log capture is started, and then the record reads the node. Afterwards both the fields and the
 * logged lines are compared, so a silent rejection and a logged one count as different results.
 * The path of a box (kind and number) is read from attributes by set_box_base_info, while
 * set_attributes reads the child elements; the two calls are independent.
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

// A path is stored when the tag is BoxBaseInfo, both attributes are present and the kind is one a
// device box can have. With BoxKind='fax_box' and no BoxNumber the kind stays BOX_TYPE_ALL instead
// of becoming fax, so a path never mixes new and old halves. An empty number is still a present
// one and is stored, and spaces are kept.
TEST(BoxPathTest, SetBoxBaseInfoChangesKindAndNumberTogetherOrNotAtAll) {
    struct {
        const char* xml;
        // For the row with kind 'all' the type looks the same whether it was stored or not; there
        // the kept number "old" shows that nothing was taken over.
        BOX_TYPE type;  // expected; the path starts as (BOX_TYPE_ALL, "old")
        const char* no;
        // Reading stops at the first problem: the row with neither attribute expects a line for
        // BoxKind alone.
        Lines log;  // every line written, in order
    } cases[] = {
        {"<BoxBaseInfo BoxKind='user_box' BoxNumber='12'/>", BOX_TYPE_USER, "12", {}},
        {"<BoxBaseInfo BoxKind='fax_box' BoxNumber='3'/>", BOX_TYPE_FAX, "3", {}},
        {"<BoxBaseInfo BoxNumber='1' BoxKind='fax_polling_box'/>", BOX_TYPE_FAX_POLLING, "1", {}},
        {"<m:BoxBaseInfo xmlns:m='urn:x' BoxKind='fax_box' BoxNumber='007'/>",
         BOX_TYPE_FAX,
         "007",
         {}},
        {"<BoxBaseInfo BoxKind='user_box' BoxNumber=''/>", BOX_TYPE_USER, "", {}},
        {"<BoxBaseInfo BoxKind='user_box' BoxNumber=' 4 '/>", BOX_TYPE_USER, " 4 ", {}},
        // Request-side and unknown kinds end the reading silently.
        {"<BoxBaseInfo BoxKind='all' BoxNumber='5'/>", BOX_TYPE_ALL, "old", {}},
        {"<BoxBaseInfo BoxKind='unknown' BoxNumber='5'/>", BOX_TYPE_ALL, "old", {}},
        {"<BoxBaseInfo BoxKind='User_box' BoxNumber='5'/>", BOX_TYPE_ALL, "old", {}},
        {"<BoxBaseInfo BoxKind='' BoxNumber='5'/>", BOX_TYPE_ALL, "old", {}},
        {"<BoxBaseInfo BoxKind='fax_box'/>", BOX_TYPE_ALL, "old", not_found({"BoxNumber"})},
        {"<BoxBaseInfo BoxNumber='5'/>", BOX_TYPE_ALL, "old", not_found({"BoxKind"})},
        // Attribute names are exact: a prefixed or differently cased one is missing.
        {"<BoxBaseInfo xmlns:m='urn:x' m:BoxKind='user_box' BoxNumber='5'/>", BOX_TYPE_ALL, "old",
         not_found({"BoxKind"})},
        {"<BoxBaseInfo boxkind='user_box' BoxNumber='5'/>", BOX_TYPE_ALL, "old",
         not_found({"BoxKind"})},
        // A child element is not an attribute.
        {"<BoxBaseInfo><BoxKind>user_box</BoxKind><BoxNumber>5</BoxNumber></BoxBaseInfo>",
         BOX_TYPE_ALL, "old", not_found({"BoxKind"})},
        {"<BoxInfo BoxKind='user_box' BoxNumber='5'/>",
         BOX_TYPE_ALL,
         "old",
         {"Tag should be [BoxBaseInfo]. INVALID TAG:[BoxInfo]"}},
        {"<boxbaseinfo BoxKind='user_box' BoxNumber='5'/>",
         BOX_TYPE_ALL,
         "old",
         {"Tag should be [BoxBaseInfo]. INVALID TAG:[boxbaseinfo]"}},
    };
    for (const auto& c : cases) {
        XmlDocument doc;
        XmlNode node = parse_root(doc, c.xml);
        BoxPath path(BOX_TYPE_ALL, "old");
        // Started after the parsing, so that the captured lines come from the reading alone.
        LogCapture log;
        path.set_box_base_info(node);
        EXPECT_EQ(path.get_type(), c.type) << c.xml;
        EXPECT_STREQ(path.get_no(), c.no) << c.xml;
        EXPECT_EQ(log.messages(), c.log) << c.xml;
        // The comparison above ignores the level. This one adds that each expected line was
        // written as an error; the level text includes its two trailing spaces.
        if (!c.log.empty()) {
            EXPECT_EQ(log.messages_at("ERR  ").size(), c.log.size()) << c.xml;
        }
    }
}

// Two kinds of wrong node are told apart. A text node has an empty tag name, so it is logged like
// any wrong tag and the path stays as it was. A node that does not exist is an error of the caller
// and throws.
TEST(BoxPathTest, TextNodeIsNoBoxBaseInfoAndMissingNodeThrows) {
    XmlDocument doc;
    XmlNode text = parse_root(doc, "<r>5</r>").first_child();
    BoxPath path(BOX_TYPE_FAX, "1");
    LogCapture log;
    path.set_box_base_info(text);
    EXPECT_EQ(log.messages(), Lines{"Tag should be [BoxBaseInfo]. INVALID TAG:[]"});
    EXPECT_EQ(path, BoxPath(BOX_TYPE_FAX, "1"));
    EXPECT_THROW(path.set_box_base_info(XmlNode()), ComError);
}

// a < b holds when the kind and the number of a are both lower, with the user kind ordered before
// the fax kind. User "5" against fax "3" fails on the number, and fax "1" against fax "2" fails on
// the equal kind. Two paths can therefore be neither less than each other nor equal, and code must
// not take "not less either way" to mean "the same box".
TEST(BoxPathTest, ComparisonsNeedBothKindAndNumberLower) {
    struct {
        BOX_TYPE a_type;
        const char* a_no;
        BOX_TYPE b_type;
        const char* b_no;
        // Compared as text: "10" is below "9" because '1' sorts before '9', and "5" differs from
        // "05".
        bool equal;
        bool less;     // a < b
        bool greater;  // b < a
    } cases[] = {
        {BOX_TYPE_USER, "5", BOX_TYPE_FAX, "3", false, false, false},
        {BOX_TYPE_USER, "1", BOX_TYPE_FAX, "2", false, true, false},
        {BOX_TYPE_USER, "10", BOX_TYPE_FAX, "9", false, true, false},  // numbers are texts
        {BOX_TYPE_USER, "1", BOX_TYPE_FAX, "1", false, false, false},
        {BOX_TYPE_FAX, "1", BOX_TYPE_FAX, "2", false, false, false},
        {BOX_TYPE_USER, "5", BOX_TYPE_USER, "5", true, false, false},
        {BOX_TYPE_USER, "5", BOX_TYPE_USER, "05", false, false, false},
        {BOX_TYPE_USER, "a", BOX_TYPE_USER, "A", false, false, false},
        {BOX_TYPE_USER, "", BOX_TYPE_FAX, "", false, false, false},
        // Byte order: a byte above 127 sorts after ASCII.
        {BOX_TYPE_USER, "\x7f", BOX_TYPE_FAX, "\xc3\xa9", false, true, false},
    };
    for (const auto& c : cases) {
        BoxPath a(c.a_type, c.a_no);
        BoxPath b(c.b_type, c.b_no);
        std::string shown = a.toString() + " vs " + b.toString();
        EXPECT_EQ(a == b, c.equal) << shown;
        EXPECT_EQ(a < b, c.less) << shown;
        EXPECT_EQ(b < a, c.greater) << shown;
    }
}

// Two records of one box are equal whatever their names, modes or owners say. To find out whether
// a box's settings have changed, compare the fields one by one.
TEST(BoxRecordTest, RecordComparisonsLookAtThePathOnly) {
    BoxInfo a(BoxPath(BOX_TYPE_USER, "1"));
    a.set_name("one");
    BoxInfo b(BoxPath(BOX_TYPE_USER, "1"));
    b.set_name("two");
    b.set_security_mode(SECURITY_MODE_PUBLIC);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a < b);
    FaxSendBoxInfo fax(BoxPath(BOX_TYPE_FAX, "2"));
    // The cast brings both sides to the shared base, so that records of different types can be
    // compared by path. User "1" is below fax "2" in both kind and number.
    EXPECT_TRUE(static_cast<const BaseBoxInfo&>(a) < fax);

    BoxListInfo x, y;
    x.set_no("1");
    x.set_name("x");
    y.set_no("1");
    y.set_owner_id("other");
    EXPECT_TRUE(x == y);
    // Both parts are raised, because a higher kind with the same number "1" would not make x less
    // than y.
    y.set_type(BOX_TYPE_FAX);
    y.set_no("2");
    EXPECT_FALSE(x == y);
    EXPECT_TRUE(x < y);
}

// The text setters and the constructor accept a null pointer and store an empty text, so the
// getters can be compared as C strings without a null check. Setting null after "12" also shows
// that it clears the old text and does not leave it in place.
TEST(BoxHandleTest, NullTextsAreStoredEmpty) {
    BoxHandle handle(BOX_TYPE_FAX, nullptr, nullptr);
    EXPECT_STREQ(handle.get_no(), "");
    EXPECT_STREQ(handle.get_pass(), "");
    EXPECT_STREQ(handle.get_type_str(), "fax_box");
    handle.set_no("12");
    handle.set_pass("pw");
    EXPECT_STREQ(handle.get_no(), "12");
    EXPECT_STREQ(handle.get_pass(), "pw");
    handle.set_no(nullptr);
    handle.set_pass(nullptr);
    EXPECT_STREQ(handle.get_no(), "");
    EXPECT_STREQ(handle.get_pass(), "");
    // A handle made without arguments stands for a user box.
    BoxHandle fresh;
    EXPECT_EQ(fresh.get_type(), BOX_TYPE_USER);

    BoxInfo info;
    info.set_name(nullptr);
    info.set_pass(nullptr);
    info.set_no(static_cast<const char*>(nullptr));
    EXPECT_STREQ(info.get_name(), "");
    EXPECT_STREQ(info.get_pass(), "");
    EXPECT_STREQ(info.get_no(), "");
}

// The box's attribute children as the device sends them.
std::string box_xml(const std::string& children) {
    // The prefix m is declared on the root so that rows can use prefixed children without
    // declaring it themselves.
    return "<BoxInfo xmlns:m='urn:x'>" + children + "</BoxInfo>";
}

// Missing children are treated in two ways. Texts and the security mode are reset, so the preset
// name "old" becomes empty and the private mode becomes unknown, while the three numbers keep
// their earlier values 7, 8 and 9. Either way an error is logged for each missing child, in a
// fixed order that does not follow the document. An empty element neither fills a field nor erases
// what an earlier element of that name gave.
TEST(BoxInfoTest, SetAttributesReadsEachChildOrKeepsItsDefault) {
    const std::string all =
        "<BoxName>Sales</BoxName><BoxNameKana>SE-RU</BoxNameKana>"
        "<BoxOwnerID>u7</BoxOwnerID><BoxPassword>pw</BoxPassword>"
        "<SecurityOption>private</SecurityOption><DiskQuota>100</DiskQuota>"
        "<AutoDelete>30</AutoDelete><BoxUsage>42</BoxUsage>";
    struct {
        std::string children;
        const char* name;
        const char* kana;
        const char* owner;
        const char* pass;
        SECURITY_MODE security;
        // A number that is present but odd is still stored, without an error: " 12 MB" gives 12,
        // "none" gives 0 and replaces the 8, and "-1" wraps to 4294967295. Only a missing or empty
        // element keeps the preset.
        unsigned quota;  // the record starts with quota 7, period 8, usage 9
        unsigned period;
        unsigned usage;
        // Errors cover missing elements, not bad values: "Private" with a capital gives the
        // unknown mode and no line here.
        Lines errors;
    } cases[] = {
        {all, "Sales", "SE-RU", "u7", "pw", SECURITY_MODE_PRIVATE, 100, 30, 42, {}},
        {"<m:BoxName>P</m:BoxName><m:SecurityOption>public</m:SecurityOption>"
         "<m:DiskQuota>5</m:DiskQuota><Extra>x</Extra>",
         "P", "", "", "", SECURITY_MODE_PUBLIC, 5, 8, 9,
         not_found({"BoxNameKana", "BoxOwnerID", "BoxPassword", "AutoDelete", "BoxUsage"})},
        {"", "", "", "", "", SECURITY_MODE_UNKNOWN, 7, 8, 9,
         not_found({"BoxName", "BoxNameKana", "BoxOwnerID", "BoxPassword", "SecurityOption",
                    "DiskQuota", "AutoDelete", "BoxUsage"})},
        // Empty elements count as missing.
        {all + "<BoxPassword/><BoxUsage></BoxUsage>",
         "Sales",
         "SE-RU",
         "u7",
         "pw",
         SECURITY_MODE_PRIVATE,
         100,
         30,
         42,
         {}},  // earlier entries stay
        {"<BoxName>N</BoxName><BoxNameKana>K</BoxNameKana><BoxOwnerID>O</BoxOwnerID>"
         "<BoxPassword/><SecurityOption>public</SecurityOption><DiskQuota>1</DiskQuota>"
         "<AutoDelete>2</AutoDelete><BoxUsage/>",
         "N", "K", "O", "", SECURITY_MODE_PUBLIC, 1, 2, 9, not_found({"BoxPassword", "BoxUsage"})},
        // Later duplicates win; texts are exact.
        {"<BoxName>a</BoxName><BoxName>b</BoxName><SecurityOption>Private</SecurityOption>"
         "<DiskQuota> 12 MB</DiskQuota><AutoDelete>none</AutoDelete><BoxUsage>-1</BoxUsage>"
         "<BoxNameKana> k </BoxNameKana><BoxOwnerID>o</BoxOwnerID><BoxPassword>p</BoxPassword>",
         "b",
         " k ",
         "o",
         "p",
         SECURITY_MODE_UNKNOWN,
         12,
         0,
         4294967295u,
         {}},
    };
    for (const auto& c : cases) {
        std::string xml = box_xml(c.children);
        XmlDocument doc;
        XmlNode node = parse_root(doc, xml);
        BoxInfo info;
        // The presets differ from those of a fresh record, so a value that was kept, one that was
        // reset and one that was read can be told apart.
        info.set_name("old");
        info.set_security_mode(SECURITY_MODE_PRIVATE);
        info.set_disk_quota(7);
        info.set_preservation_period(8);
        info.set_amount_of_use(9);
        LogCapture log;
        info.set_attributes(node);
        EXPECT_STREQ(info.get_name(), c.name) << xml;
        EXPECT_STREQ(info.get_kana_name(), c.kana) << xml;
        EXPECT_STREQ(info.get_owner_id(), c.owner) << xml;
        EXPECT_STREQ(info.get_pass(), c.pass) << xml;
        EXPECT_EQ(info.get_security_mode(), c.security) << xml;
        EXPECT_EQ(info.get_disk_quota(), c.quota) << xml;
        EXPECT_EQ(info.get_preservation_period(), c.period) << xml;
        EXPECT_EQ(info.get_amount_of_use(), c.usage) << xml;
        EXPECT_EQ(log.messages_at("ERR  "), c.errors) << xml;
        // Reading never touches the path or the caller's flag.
        EXPECT_EQ(info.get_box_path(), BoxPath()) << xml;
        // The flag belongs to the caller, so a password read from the device must not switch it
        // on.
        EXPECT_FALSE(info.get_change_password()) << xml;
    }
}

// The XML holds nothing but the password, so the reading also logs errors for the other children.
// The secret must not slip into any of those lines.
TEST(BoxInfoTest, PasswordIsNeverWrittenToTextOrLog) {
    XmlDocument doc;
    XmlNode node = parse_root(doc, box_xml("<BoxPassword>s3cret</BoxPassword>"));
    BoxInfo info(BoxPath(BOX_TYPE_FAX, "3"));
    LogCapture log;
    info.set_attributes(node);
    // Shows first that the password was really read; otherwise the searches below would pass on a
    // record that never held it.
    ASSERT_STREQ(info.get_pass(), "s3cret");
    EXPECT_FALSE(log.contains("s3cret"));
    EXPECT_EQ(info.toString().find("s3cret"), std::string::npos);
    // The mask has a fixed length and is printed for an empty password too, so the text tells
    // neither the length nor whether a password is set.
    EXPECT_NE(info.toString().find("BoxPass[****]"), std::string::npos);
}

// Each field gets a value that a fresh record does not have, so a field left out of a copy shows
// up. A field added to BoxInfo needs a line in both halves of this test, or its loss in a copy
// goes unnoticed.
TEST(BoxInfoTest, CopiesCarryEveryField) {
    BoxInfo info(BoxPath(BOX_TYPE_FAX, "3"));
    info.set_name("n");
    info.set_kana_name("k");
    info.set_pass("p");
    info.set_owner_id("o");
    info.set_security_mode(SECURITY_MODE_PUBLIC);
    info.set_disk_quota(1);
    info.set_preservation_period(2);
    info.set_amount_of_use(3);
    info.set_change_password(true);
    BoxInfo copy(info);
    BoxInfo assigned;
    assigned = info;
    // Copy construction and assignment are separate operations, so both results go through the
    // same checks.
    for (const BoxInfo* c : {&copy, &assigned}) {
        EXPECT_EQ(c->get_box_path(), info.get_box_path());
        EXPECT_STREQ(c->get_name(), "n");
        EXPECT_STREQ(c->get_kana_name(), "k");
        EXPECT_STREQ(c->get_pass(), "p");
        EXPECT_STREQ(c->get_owner_id(), "o");
        EXPECT_EQ(c->get_security_mode(), SECURITY_MODE_PUBLIC);
        EXPECT_EQ(c->get_disk_quota(), 1u);
        EXPECT_EQ(c->get_preservation_period(), 2u);
        EXPECT_EQ(c->get_amount_of_use(), 3u);
        EXPECT_TRUE(c->get_change_password());
    }
}

// Anything but the exact text "true" turns the flag off, differences of case or a leading space
// included. A missing or empty element turns it off as well and logs an error, unlike the numbers
// of BoxInfo, which keep their value. The element AutoDelete, which BoxInfo reads as its period in
// days or the like, has no effect here.
TEST(FaxSendBoxInfoTest, AutoDeleteOnlyForExactTrue) {
    struct {
        const char* children;
        bool auto_delete;  // the record starts with auto delete on
        Lines errors;
    } cases[] = {
        {"<SendAutoDelete>true</SendAutoDelete>", true, {}},
        {"<m:SendAutoDelete xmlns:m='urn:x'>true</m:SendAutoDelete>", true, {}},
        {"<SendAutoDelete>TRUE</SendAutoDelete>", false, {}},
        {"<SendAutoDelete>True</SendAutoDelete>", false, {}},
        {"<SendAutoDelete> true</SendAutoDelete>", false, {}},
        {"<SendAutoDelete>1</SendAutoDelete>", false, {}},
        {"<SendAutoDelete>false</SendAutoDelete>", false, {}},
        {"<SendAutoDelete/>", false, not_found({"SendAutoDelete"})},
        {"<AutoDelete>true</AutoDelete>", false, not_found({"SendAutoDelete"})},
    };
    for (const auto& c : cases) {
        std::string xml = std::string("<FaxSendBoxInfo>") + c.children + "</FaxSendBoxInfo>";
        XmlDocument doc;
        XmlNode node = parse_root(doc, xml);
        FaxSendBoxInfo info;
        // Starts switched on, so that a false afterwards was written by the reading and is not
        // just the default.
        info.set_auto_delete(true);
        LogCapture log;
        info.set_attributes(node);
        EXPECT_EQ(info.is_auto_delete(), c.auto_delete) << xml;
        EXPECT_EQ(log.messages_at("ERR  "), c.errors) << xml;
    }
}

// get_type answers with the polling kind whatever the path holds, while toString prints the kind
// stored in the path. The two can differ for one record, so the printed text does not show what
// get_type returns.
TEST(FaxSendBoxInfoTest, GetTypeIsAlwaysPollingWhileThePathKeepsItsKind) {
    FaxSendBoxInfo info;
    EXPECT_EQ(info.get_type(), BOX_TYPE_FAX_POLLING);
    // Through a base reference the path's own kind comes back: the type of the reference decides
    // which get_type runs. Code that handles the record as a BaseBoxInfo sees user_box here, not
    // the polling kind.
    EXPECT_EQ(static_cast<const BaseBoxInfo&>(info).get_type(), BOX_TYPE_USER);
    EXPECT_EQ(info.toString(), "<FaxSendBoxInfo> (Type[user_box] AutoDelete[false])");
    // Changes the stored kind, which shows in the printed text below but not in get_type.
    info.set_type(BOX_TYPE_FAX);
    info.set_auto_delete(true);
    EXPECT_EQ(info.get_type(), BOX_TYPE_FAX_POLLING);
    EXPECT_EQ(info.toString(), "<FaxSendBoxInfo> (Type[fax_box] AutoDelete[true])");
}

// A list entry is read in two steps, the path from its BoxBaseInfo child and the rest from the
// entry itself. In the last row the kind 'all' is refused without a line, so the path keeps its
// defaults, user box and empty number, and the other children are still read. A list entry looks
// for three children, so a missing password or quota is no error.
TEST(BoxListInfoTest, ReadsPathAndChildrenOfAListEntry) {
    struct {
        const char* xml;
        BOX_TYPE type;
        const char* no;
        const char* name;
        const char* owner;
        SECURITY_MODE security;
        Lines errors;
    } cases[] = {
        {"<BOX_INFO><BoxBaseInfo BoxKind='fax_box' BoxNumber='3'/><BoxName>F</BoxName>"
         "<BoxOwnerID>o</BoxOwnerID><SecurityOption>public</SecurityOption></BOX_INFO>",
         BOX_TYPE_FAX,
         "3",
         "F",
         "o",
         SECURITY_MODE_PUBLIC,
         {}},
        {"<a:BOX_INFO xmlns:a='urn:x'><a:BoxBaseInfo BoxKind='user_box' BoxNumber='9'/>"
         "<a:BoxName>U</a:BoxName></a:BOX_INFO>",
         BOX_TYPE_USER, "9", "U", "", SECURITY_MODE_UNKNOWN,
         not_found({"BoxOwnerID", "SecurityOption"})},
        {"<BOX_INFO><BoxBaseInfo BoxKind='all' BoxNumber='3'/><BoxName/>"
         "<BoxOwnerID>o</BoxOwnerID><SecurityOption>PUBLIC</SecurityOption></BOX_INFO>",
         BOX_TYPE_USER, "", "", "o", SECURITY_MODE_UNKNOWN, not_found({"BoxName"})},
    };
    for (const auto& c : cases) {
        XmlDocument doc;
        XmlNode node = parse_root(doc, c.xml);
        BoxListInfo info;
        info.set_name("old");
        LogCapture log;
        // The path reader wants the BoxBaseInfo node itself, which is why that element comes first
        // in each row.
        info.set_box_base_info(node.first_child());
        info.set_attributes(node);
        EXPECT_EQ(info.get_type(), c.type) << c.xml;
        EXPECT_STREQ(info.get_no(), c.no) << c.xml;
        EXPECT_STREQ(info.get_name(), c.name) << c.xml;
        EXPECT_STREQ(info.get_owner_id(), c.owner) << c.xml;
        EXPECT_EQ(info.get_security_mode(), c.security) << c.xml;
        EXPECT_EQ(log.messages_at("ERR  "), c.errors) << c.xml;
    }
}

// The texts are compared whole, punctuation and field order included, so a change to a toString
// shows up here. Records left at their defaults print empty texts and the unknown mode, not
// nothing.
TEST(BoxRecordTest, ToStringTexts) {
    BoxInfo info(BoxPath(BOX_TYPE_FAX, "3"));
    info.set_name("Sales");
    info.set_kana_name("SE-RU");
    info.set_owner_id("u7");
    info.set_pass("hidden");
    info.set_security_mode(SECURITY_MODE_PRIVATE);
    info.set_disk_quota(100);
    info.set_preservation_period(30);
    info.set_amount_of_use(42);
    // The type is left unset to show that an entry prints as user_box by default.
    BoxListInfo entry;
    entry.set_no("12");
    entry.set_name("N");
    entry.set_owner_id("o");
    entry.set_security_mode(SECURITY_MODE_PUBLIC);
    BoxRemoveResult removed;
    removed.box_path = BoxPath(BOX_TYPE_FAX_POLLING, "0");
    removed.result_code = "1";
    // Values outside the enumerations must still print: 9 as a kind and -4 as a security mode both
    // come out as "unknown".
    BoxPath odd(static_cast<BOX_TYPE>(9), "1");
    BoxInfo odd_info;
    odd_info.set_security_mode(static_cast<SECURITY_MODE>(-4));

    struct {
        // The text is made while the table is built, so the later rename of entry does not reach
        // its row.
        std::string text;
        const char* expected;
    } cases[] = {
        {BoxPath().toString(), "<BoxPath> (Type[user_box] BoxNo[])"},
        {BoxPath(BOX_TYPE_ALL, "5").toString(), "<BoxPath> (Type[all] BoxNo[5])"},
        {odd.toString(), "<BoxPath> (Type[unknown] BoxNo[1])"},
        {info.toString(),
         "<BoxInfo> (Type[fax_box] No[3] Name[Sales] Kana[SE-RU] OwnerID[u7] BoxPass[****] "
         "Delete[30] Security[private] Disk([Quota[100] Amount[42])"},
        {odd_info.toString(),
         "<BoxInfo> (Type[user_box] No[] Name[] Kana[] OwnerID[] BoxPass[****] Delete[0] "
         "Security[unknown] Disk([Quota[0] Amount[0])"},
        {entry.toString(),
         "<BoxListInfo> (Type[user_box] No[12] Name[N] OwnerID[o] Security[public])"},
        {BoxListInfo().toString(),
         "<BoxListInfo> (Type[user_box] No[] Name[] OwnerID[] Security[unknown])"},
        {removed.toString(),
         "<BoxRemoveResult> ErrCode[1] <BoxPath> (Type[fax_polling_box] BoxNo[0])"},
        {BoxRemoveResult().toString(),
         "<BoxRemoveResult> ErrCode[] <BoxPath> (Type[user_box] BoxNo[])"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);

    // Long texts are not cut.
    std::string long_name(1000, 'x');
    entry.set_name(long_name.c_str());
    // The closing bracket and the owner must follow the 1000 characters directly, which shows that
    // neither the name nor the fields after it were cut.
    EXPECT_NE(entry.toString().find(long_name + "] OwnerID[o]"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
