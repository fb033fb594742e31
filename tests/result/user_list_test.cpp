/*
 * Checks how an XML reply with a list of users becomes a ResultInfo_UserList: its result code,
 * error text, reported count and UserInfo entries. Small bodies are put together around user() and
 * go through load(), which parses the text, hands the root node to load_xml and copies the outcome
 * into a plain Loaded value. Tests that need an empty node, the setters or access by index drive
 * the result object directly. A LogCapture must exist before the calls whose lines it is to
 * collect.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xml_document.h"
#include "support/log_capture.h"
#include "tarnwick/result.h"

namespace tarnwick {
namespace {

using testing::LogCapture;

// The texts go into the markup unescaped, so callers must pass values without characters such as <
// or &.
std::string user(const char* id, const char* login, const char* name, const char* kana) {
    return std::string("<UserInfo><UserID>") + id + "</UserID><UserLoginName>" + login +
           "</UserLoginName><UserName>" + name + "</UserName><UserNameKana>" + kana +
           "</UserNameKana></UserInfo>";
}

// Holds what the tests compare after the document and the result object of load() are gone. The
// count and the users are separate because a reply may report 3 users and send 2.
struct Loaded {
    RESULT_CODE code;
    std::string error_msg;
    unsigned int count;
    std::vector<std::string> users;  // toString of each
};

Loaded load(const std::string& body) {
    XmlDocument doc;
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns one. The body is printed if it does not parse.
    EXPECT_TRUE(doc.load(body)) << body;
    // The result starts as a success, so an error code seen afterwards was set by load_xml.
    ResultInfo_UserList result(RequestInfo(SERVICE_ID_USER_GET_LIST, 1, "10.0.0.5"),
                               RESULT_CODE_SUCCESS);
    result.load_xml(doc.root());
    Loaded out{result.get_result_code(), result.get_error_msg(), result.get_user_count(), {}};
    for (const UserInfo& u : result.get_list()) out.users.push_back(u.toString());
    return out;
}

const std::string kAnn = user("1", "ann", "Ann", "AN");
const std::string kBob = user("2", "bob", "Bob", "BO");
// The toString forms expected for kAnn and kBob. A change to the format of UserInfo::toString has
// to be made here too.
const char* const kAnnText = "<UserInfo> ID[1] Login[ann] Name[Ann] NameKana[AN]";
const char* const kBobText = "<UserInfo> ID[2] Login[bob] Name[Bob] NameKana[BO]";

TEST(UserListTest, Bodies) {
    // The last count wins even when it is odd: 5 then 2 gives 2, and -1 then "7 users" gives 7,
    // read from the leading digits. A lone -1 wraps to 4294967295, which is 2^32 - 1. Element
    // names are case-sensitive, so user_info_list is refused as a root and its valid user is not
    // loaded.
    struct {
        std::string body;
        RESULT_CODE code;
        const char* error_msg;
        unsigned int count;
        std::vector<std::string> users;
    } cases[] = {
        // the count is what the device reports, the list what it sent
        {"<Body><USER_INFO_LIST><UserCount>3</UserCount>" + kAnn + kBob +
             "</USER_INFO_LIST></Body>",
         RESULT_CODE_SUCCESS,
         "",
         3,
         {kAnnText, kBobText}},
        {"<Body><USER_INFO_LIST>" + kAnn + "</USER_INFO_LIST></Body>",
         RESULT_CODE_SUCCESS,
         "",
         0,
         {kAnnText}},
        {"<Body><USER_INFO_LIST><UserCount>0</UserCount></USER_INFO_LIST></Body>",
         RESULT_CODE_SUCCESS,
         "",
         0,
         {}},
        // nested deep, prefixed, count after the users, a later count wins
        {"<s:Body><r><m:USER_INFO_LIST><m:UserCount>5</m:UserCount>" + kBob + kAnn +
             "<UserCount>2</UserCount></m:USER_INFO_LIST></r></s:Body>",
         RESULT_CODE_SUCCESS,
         "",
         2,
         {kBobText, kAnnText}},
        // other nodes are skipped, whatever their kind
        {"<Body><USER_INFO_LIST>text<!--c--><Other>1</Other><userinfo/>" + kAnn +
             "</USER_INFO_LIST></Body>",
         RESULT_CODE_SUCCESS,
         "",
         0,
         {kAnnText}},
        // a UserInfo nested in another element is not read
        {"<Body><USER_INFO_LIST><Group>" + kAnn + "</Group></USER_INFO_LIST></Body>",
         RESULT_CODE_SUCCESS,
         "",
         0,
         {}},
        {"<Body><USER_LIST>" + kAnn + "</USER_LIST></Body>",
         RESULT_CODE_SERVER_ERROR,
         "Invalid Root node",
         0,
         {}},
        {"<Body><user_info_list>" + kAnn + "</user_info_list></Body>",
         RESULT_CODE_SERVER_ERROR,
         "Invalid Root node",
         0,
         {}},
        {"<Body><USER_INFO_LIST><UserCount>-1</UserCount><UserCount>7 users</UserCount>"
         "</USER_INFO_LIST></Body>",
         RESULT_CODE_SUCCESS,
         "",
         7,
         {}},
        {"<Body><USER_INFO_LIST><UserCount>-1</UserCount></USER_INFO_LIST></Body>",
         RESULT_CODE_SUCCESS,
         "",
         4294967295u,
         {}},
    };
    for (const auto& c : cases) {
        // Adds the body to each failure message, since the checks below share the same lines for
        // all cases.
        SCOPED_TRACE(c.body);
        Loaded got = load(c.body);
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.error_msg, c.error_msg);
        EXPECT_EQ(got.count, c.count);
        EXPECT_EQ(got.users, c.users);
    }
}

TEST(UserListTest, NullBody) {
    // Built as a success, so the test also shows that a missing root replaces the code given here.
    ResultInfo_UserList result(RequestInfo(SERVICE_ID_USER_GET_LIST, 1, "10.0.0.5"),
                               RESULT_CODE_SUCCESS);
    // A default-constructed node refers to no element, unlike a body that parsed but lacks the
    // list element, which gives "Invalid Root node" above.
    result.load_xml(XmlNode());
    EXPECT_EQ(result.get_result_code(), RESULT_CODE_SERVER_ERROR);
    EXPECT_STREQ(result.get_error_msg(), "Root node is NULL");
    EXPECT_TRUE(result.get_list().empty());
}

TEST(UserListTest, MissingAndExtraFieldsOfOneUser) {
    // Created before load(), or the line about the missing tag would be written before anything
    // collects it.
    LogCapture log;
    Loaded got = load(
        "<Body><USER_INFO_LIST><UserInfo><UserID>9</UserID><Extra>x</Extra><UserLoginName>"
        "zed</UserLoginName><UserName>Zed</UserName><UserNameKana/></UserInfo>"
        "</USER_INFO_LIST></Body>");
    // A field without a value does not fail the reply. The empty UserNameKana element is logged
    // like an absent one, and the user is still listed with an empty kana.
    EXPECT_EQ(got.code, RESULT_CODE_SUCCESS);
    EXPECT_EQ(got.users,
              std::vector<std::string>{"<UserInfo> ID[9] Login[zed] Name[Zed] NameKana[]"});
    // Comparing the whole vector also proves that no other error was logged.
    EXPECT_EQ(log.messages_at("ERR  "), std::vector<std::string>{"Not found tag[UserNameKana]"});
    EXPECT_FALSE(log.contains("Extra"));  // ignored without a line from the user
}

TEST(UserListTest, AccessorsAndCopies) {
    UserInfo empty;
    EXPECT_EQ(empty.toString(), "<UserInfo> ID[] Login[] Name[] NameKana[]");

    UserInfo u;
    u.set_user_id("1");
    u.set_user_login_name("ann");
    // A null pointer is stored as an empty text, so the getter can still be compared as a C
    // string.
    u.set_user_name(nullptr);
    u.set_user_name_kana("AN");
    EXPECT_STREQ(u.get_user_name(), "");
    // Assigning through a reference to the same object is a self-assignment, which must leave the
    // fields as they were.
    UserInfo& same = u;
    u = same;
    EXPECT_EQ(u.toString(), "<UserInfo> ID[1] Login[ann] Name[] NameKana[AN]");

    ResultInfo_UserList result(RequestInfo(SERVICE_ID_USER_GET_LIST, 1, "10.0.0.5"),
                               RESULT_CODE_SUCCESS);
    result.add_user_info(u);
    u.set_user_id("changed");
    // The count is set freely and does not follow the list, which holds one user at this point.
    result.set_user_count(8);
    EXPECT_EQ(result.get_user_count(), 8u);
    EXPECT_STREQ(result.get_info_at(0).get_user_id(), "1");  // a copy was stored

    // Starts here so that the warnings counted below come from the three lookups and not from the
    // setup.
    LogCapture log;
    // With one user stored, 0 is the only valid index: -1 lies before the list, 1 just past its
    // end and 1000 far beyond. Each lookup returns an empty user and logs one warning.
    for (int index : {-1, 1, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_STREQ(result.get_info_at(index).get_user_id(), "");
    }
    EXPECT_EQ(log.messages_at("WARN ").size(), 3u);
}

TEST(UserListTest, TenThousandUsers) {
    std::string body = "<Body><USER_INFO_LIST><UserCount>10000</UserCount>";
    for (int i = 0; i < 10000; ++i) {
        const std::string n = std::to_string(i);
        // The temporary strings live until the end of this statement, so their c_str() pointers
        // stay valid while user() copies them.
        body += user(n.c_str(), ("login" + n).c_str(), ("name" + n).c_str(), ("kana" + n).c_str());
    }
    body += "</USER_INFO_LIST></Body>";
    XmlDocument doc;
    // ASSERT stops the test here, since nothing below means anything without a parsed document.
    ASSERT_TRUE(doc.load(body));
    ResultInfo_UserList result(RequestInfo(SERVICE_ID_USER_GET_LIST, 1, "10.0.0.5"),
                               RESULT_CODE_SUCCESS);
    result.load_xml(doc.root());
    EXPECT_EQ(result.get_result_code(), RESULT_CODE_SUCCESS);
    EXPECT_EQ(result.get_user_count(), 10000u);
    // Must hold before the lookups: a shorter list would turn them into out-of-range reads that
    // return empty users.
    ASSERT_EQ(result.get_list().size(), 10000u);
    // First, inner and last index. Each field carries the number, so 4321 must give "login4321",
    // and a shifted or reordered list is noticed.
    for (int i : {0, 4321, 9999}) {
        const std::string n = std::to_string(i);
        const UserInfo& u = result.get_info_at(i);
        // The getter's C string is compared with a std::string, so this checks the text and not
        // the pointer.
        EXPECT_EQ(u.get_user_id(), n);
        EXPECT_EQ(u.get_user_login_name(), "login" + n);
        EXPECT_EQ(u.get_user_name(), "name" + n);
        EXPECT_EQ(u.get_user_name_kana(), "kana" + n);
    }
}

}  // namespace
}  // namespace tarnwick
