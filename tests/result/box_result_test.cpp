/*
 * Checks how five kinds of box reply are read from XML into result objects. Each test builds a
 * body from small text helpers, loads it through load(), and compares the getters, the toString()
 * texts and the warnings in the log with a table. Two rules recur across the readers: a wrong
 * element under Body gives "Invalid Root node" in the readers tested for it, and an element that
 * arrives before the entry it belongs to is skipped with a warning. The remaining tests cover
 * copying, repeated loads, deep nesting and indexes outside a list.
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

RequestInfo request(SERVICE_ID id) { return RequestInfo(id, 3, "10.0.0.5"); }

// Attributes are in single quotes, which XML allows, so the C++ strings need no escapes.
std::string base(const char* kind, const char* no) {
    return std::string("<BoxBaseInfo BoxKind='") + kind + "' BoxNumber='" + no + "'/>";
}

// The owner is derived from the number, so box "2" gets owner "o2". entry_text() repeats this
// rule, and the two must change together.
std::string list_entry(const char* kind, const char* no, const char* name) {
    return "<BoxListInfo>" + base(kind, no) + "<BoxDetails><BoxName>" + name +
           "</BoxName><BoxOwnerID>o" + no +
           "</BoxOwnerID><SecurityOption>public</SecurityOption>"
           "</BoxDetails></BoxListInfo>";
}

std::string entry_text(const char* kind, const char* no, const char* name) {
    return std::string("<BoxListInfo> (Type[") + kind + "] No[" + no + "] Name[" + name +
           "] OwnerID[o" + no + "] Security[public])";
}

// What an entry shows when nothing was read into it: the kind defaults to user_box and the
// security to unknown. It serves both for an entry without details and for an index past the end.
const std::string kEmptyEntry =
    "<BoxListInfo> (Type[user_box] No[] Name[] OwnerID[] Security[unknown])";

// gtest's ASSERT macros need a function returning void, and on failure they leave this helper
// alone, not the calling test. The caller owns doc, so the parsed tree stays alive while the test
// looks at the result.
template <typename Result>
void load(Result& result, const std::string& body, XmlDocument& doc) {
    ASSERT_TRUE(doc.load(body)) << body;
    result.load_xml(doc.root());
}

TEST(BoxListTest, Bodies) {
    struct {
        std::string body;
        const char* error_msg;
        // In the order user, fax receive, fax send, as the checks below read them.
        unsigned int counts[3];
        std::vector<std::string> entries;
        std::vector<std::string> warnings;
    } cases[] = {
        // counts as reported, the list as sent; the same box twice is kept twice
        {"<Body><BOX_INFO_LIST><UserBoxCount>2</UserBoxCount><FaxRecvBoxCount>1</FaxRecvBoxCount>"
         "<FaxSendBoxCount>0</FaxSendBoxCount>" +
             list_entry("user_box", "2", "b") + list_entry("user_box", "1", "a") +
             list_entry("fax_box", "7", "f") + list_entry("user_box", "2", "b") +
             "</BOX_INFO_LIST></Body>",
         "",
         {2, 1, 0},
         {entry_text("user_box", "2", "b"), entry_text("user_box", "1", "a"),
          entry_text("fax_box", "7", "f"), entry_text("user_box", "2", "b")},
         {}},
        // a later count overwrites an earlier one, at any depth
        {"<Body><m:BOX_INFO_LIST><m:UserBoxCount>9</m:UserBoxCount>" +
             list_entry("user_box", "1", "a") +
             "<BoxListInfo><UserBoxCount>4</UserBoxCount></BoxListInfo>"
             "<FaxSendBoxCount>-1</FaxSendBoxCount></m:BOX_INFO_LIST></Body>",
         "",
         {4, 0, 4294967295u},
         {entry_text("user_box", "1", "a"), kEmptyEntry},
         {}},
        // the fax polling box's details are no entry details
        {"<Body><BOX_INFO_LIST><BoxListInfo>" + base("fax_polling_box", "0") +
             "<FaxSendBoxDetails><SendAutoDelete>true</SendAutoDelete></FaxSendBoxDetails>"
             "</BoxListInfo></BOX_INFO_LIST></Body>",
         "",
         {0, 0, 0},
         {"<BoxListInfo> (Type[fax_polling_box] No[0] Name[] OwnerID[] Security[unknown])"},
         {}},
        // elements of an entry met before any entry fill nothing
        {"<Body><BOX_INFO_LIST>" + base("fax_box", "5") +
             "<BoxDetails><BoxName>x</BoxName></BoxDetails>" + list_entry("user_box", "1", "a") +
             "</BOX_INFO_LIST></Body>",
         "",
         {0, 0, 0},
         {entry_text("user_box", "1", "a")},
         {"ResultInfo_BoxList::load_children() No entry for [BoxBaseInfo]",
          "ResultInfo_BoxList::load_children() No entry for [BoxDetails]"}},
        // an element of the entry after it fills the last entry
        {"<Body><BOX_INFO_LIST><BoxListInfo/>" + base("fax_box", "5") + "</BOX_INFO_LIST></Body>",
         "",
         {0, 0, 0},
         {"<BoxListInfo> (Type[fax_box] No[5] Name[] OwnerID[] Security[unknown])"},
         {}},
        {"<Body><BOX_INFO_LISTS>" + list_entry("user_box", "1", "a") + "</BOX_INFO_LISTS></Body>",
         "Invalid Root node",
         {0, 0, 0},
         {},
         {}},
        {"<Body><box_info_list><UserBoxCount>1</UserBoxCount></box_info_list></Body>",
         "Invalid Root node",
         {0, 0, 0},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Created before the load so that it catches the lines load_xml() writes.
        LogCapture log;
        XmlDocument doc;
        // Starts as a success, so a SERVER_ERROR seen below can only have been set by the load.
        ResultInfo_BoxList result(request(SERVICE_ID_BOX_GET_LIST), RESULT_CODE_SUCCESS);
        load(result, c.body, doc);
        EXPECT_EQ(result.get_result_code(),
                  *c.error_msg ? RESULT_CODE_SERVER_ERROR : RESULT_CODE_SUCCESS);
        EXPECT_STREQ(result.get_error_msg(), c.error_msg);
        EXPECT_EQ(result.get_user_box_count(), c.counts[0]);
        EXPECT_EQ(result.get_fax_recv_box_count(), c.counts[1]);
        EXPECT_EQ(result.get_fax_send_box_count(), c.counts[2]);
        // Unsigned sums wrap on both sides. In the second case the reported -1 is stored as
        // 4294967295, and 4 + 0 + 4294967295 gives 3.
        EXPECT_EQ(result.get_box_count(), c.counts[0] + c.counts[1] + c.counts[2]);
        std::vector<std::string> entries;
        // Comparing the text checks kind, number, name, owner and security in one step, and the
        // order of the list as well.
        for (const BoxListInfo& e : result.get_list()) entries.push_back(e.toString());
        EXPECT_EQ(entries, c.entries);
        // The whole list is compared, so a case with no warnings listed also fails if one is
        // logged.
        EXPECT_EQ(log.messages_at("WARN "), c.warnings);
        EXPECT_TRUE(log.has_message("ResultInfo_BoxList::loadXml()"));
    }
}

TEST(BoxListTest, LogsUnknownNodesAndReadsDeepEntries) {
    LogCapture log;
    XmlDocument doc;
    ResultInfo_BoxList result(request(SERVICE_ID_BOX_GET_LIST), RESULT_CODE_SUCCESS);
    // The bare text x is a node without a name, hence the "[]" expected below. FaxSendBoxDetails
    // is unknown to the list reader even inside an entry.
    load(result,
         "<Body><BOX_INFO_LIST>x<Other/><BoxListInfo><FaxSendBoxDetails/></BoxListInfo>"
         "</BOX_INFO_LIST></Body>",
         doc);
    std::vector<std::string> unknown;
    for (const std::string& m : log.messages_at("FINE ")) {
        // rfind() with position 0 tests for a prefix; other FINE lines may be present and are
        // passed over.
        if (m.rfind("Unknown node", 0) == 0) unknown.push_back(m);
    }
    EXPECT_EQ(unknown, (std::vector<std::string>{"Unknown node []", "Unknown node [Other]",
                                                 "Unknown node [FaxSendBoxDetails]"}));
}

TEST(BoxListTest, DeeplyNestedEntriesDoNotExhaustTheStack) {
    std::string body = "<Body><BOX_INFO_LIST>";
    // A reader that called itself for each level would need 100000 nested calls here. Each nested
    // BoxListInfo still makes an entry of its own, so the list grows to the same number.
    const int depth = 100000;
    for (int i = 0; i < depth; ++i) body += "<BoxListInfo>";
    for (int i = 0; i < depth; ++i) body += "</BoxListInfo>";
    // The count stands after the nested block, so reading it shows that the walk climbs back to
    // the list level and goes on with the next sibling.
    body += "<UserBoxCount>1</UserBoxCount></BOX_INFO_LIST></Body>";
    XmlDocument doc;
    ResultInfo_BoxList result(request(SERVICE_ID_BOX_GET_LIST), RESULT_CODE_SUCCESS);
    load(result, body, doc);
    EXPECT_EQ(result.get_list().size(), static_cast<std::size_t>(depth));
    EXPECT_EQ(result.get_user_box_count(), 1u);
}

TEST(BoxListTest, IndexPastTheEndGivesAnEmptyEntry) {
    ResultInfo_BoxList result(request(SERVICE_ID_BOX_GET_LIST), RESULT_CODE_SUCCESS);
    BoxListInfo info;
    info.set_name("kept");
    result.add_box_info(info);
    result.add_box_info(info);
    // The list holds copies, so renaming info afterwards leaves both stored entries as "kept".
    info.set_name("later");
    EXPECT_STREQ(result.get_info_at(1).get_name(), "kept");
    LogCapture log;
    // With two entries, 2 is the first index outside. 4000000000 does not fit a signed 32-bit int,
    // so the log line also shows that the index is handled as unsigned.
    EXPECT_EQ(result.get_info_at(2).toString(), kEmptyEntry);
    EXPECT_EQ(result.get_info_at(4000000000u).toString(), kEmptyEntry);
    EXPECT_EQ(log.messages_at("WARN "),
              (std::vector<std::string>{"ResultInfo_BoxList::get_info_at(2) out of range[2]",
                                        "ResultInfo_BoxList::get_info_at(4000000000) out of "
                                        "range[2]"}));
}

struct BoxInfoCase {
    std::string body;
    const char* record;  // toString of the record, or null for none
    // The type get_box_type() reports: that of the record's path, or BOX_TYPE_UNKNOWN when no
    // record was made.
    BOX_TYPE type;
    std::vector<std::string> warnings;
};

TEST(BoxInfoTest, Bodies) {
    // Carries a value for each field a record can show, plus SendAutoDelete, so the cases can tell
    // which fields a given record picks from the same element.
    const std::string details =
        "<BoxDetails><BoxName>Scans</BoxName><BoxNameKana>SK</BoxNameKana><BoxPassword>pw"
        "</BoxPassword><BoxOwnerID>u1</BoxOwnerID><SecurityOption>private</SecurityOption>"
        "<DiskQuota>100</DiskQuota><AutoDelete>7</AutoDelete><BoxUsage>42</BoxUsage>"
        "<SendAutoDelete>true</SendAutoDelete></BoxDetails>";
    const std::string send_details =
        "<FaxSendBoxDetails><SendAutoDelete>true</SendAutoDelete></FaxSendBoxDetails>";
    // The kind in BoxBaseInfo chooses the record: fax_polling_box makes a FaxSendBoxInfo, the
    // other readable kinds a BoxInfo. The path outlives the record. A second BoxBaseInfo with a
    // kind but no number leaves the path at fax_polling_box, yet the new record starts with
    // AutoDelete false, losing the true read before. With both attributes present, fax_box 1 is
    // replaced by user_box 2. BoxPass shows asterisks even when no password was read.
    const BoxInfoCase cases[] = {
        {"<Body><BOX_INFO>" + base("fax_polling_box", "0") + send_details + "</BOX_INFO></Body>",
         "<FaxSendBoxInfo> (Type[fax_polling_box] AutoDelete[true])",
         BOX_TYPE_FAX_POLLING,
         {}},
        {"<Body><x:BOX_INFO>" + base("fax_box", "12") + details + "</x:BOX_INFO></Body>",
         "<BoxInfo> (Type[fax_box] No[12] Name[Scans] Kana[SK] OwnerID[u1] BoxPass[****] "
         "Delete[7] Security[private] Disk([Quota[100] Amount[42])",
         BOX_TYPE_FAX,
         {}},
        // the record's own reader decides what it takes from either details element
        {"<Body><BOX_INFO>" + base("fax_polling_box", "0") + details + "</BOX_INFO></Body>",
         "<FaxSendBoxInfo> (Type[fax_polling_box] AutoDelete[true])",
         BOX_TYPE_FAX_POLLING,
         {}},
        {"<Body><BOX_INFO>" + base("user_box", "3") + send_details + "</BOX_INFO></Body>",
         "<BoxInfo> (Type[user_box] No[3] Name[] Kana[] OwnerID[] BoxPass[****] Delete[0] "
         "Security[unknown] Disk([Quota[0] Amount[0])",
         BOX_TYPE_USER,
         {}},
        // a kind that cannot be read leaves the path a user box
        {"<Body><BOX_INFO>" + base("all", "3") + "</BOX_INFO></Body>",
         "<BoxInfo> (Type[user_box] No[] Name[] Kana[] OwnerID[] BoxPass[****] Delete[0] "
         "Security[unknown] Disk([Quota[0] Amount[0])",
         BOX_TYPE_USER,
         {}},
        // details before any record are skipped; the record made after stays empty
        {"<Body><BOX_INFO>" + details + base("user_box", "3") + "</BOX_INFO></Body>",
         "<BoxInfo> (Type[user_box] No[3] Name[] Kana[] OwnerID[] BoxPass[****] Delete[0] "
         "Security[unknown] Disk([Quota[0] Amount[0])",
         BOX_TYPE_USER,
         {"ResultInfo_BoxInfo::loadXml() No box for [BoxDetails]"}},
        // a second BoxBaseInfo makes a new record from the same path
        {"<Body><BOX_INFO>" + base("fax_polling_box", "0") + send_details +
             "<BoxBaseInfo BoxKind='fax_box'/>" + "</BOX_INFO></Body>",
         "<FaxSendBoxInfo> (Type[fax_polling_box] AutoDelete[false])",
         BOX_TYPE_FAX_POLLING,
         {}},
        {"<Body><BOX_INFO>" + base("fax_box", "1") +
             "<BoxBaseInfo BoxKind='user_box' "
             "BoxNumber='2'/></BOX_INFO></Body>",
         "<BoxInfo> (Type[user_box] No[2] Name[] Kana[] OwnerID[] BoxPass[****] Delete[0] "
         "Security[unknown] Disk([Quota[0] Amount[0])",
         BOX_TYPE_USER,
         {}},
        // only direct children of the root are read
        {"<Body><BOX_INFO><Wrap>" + base("fax_box", "1") + "</Wrap></BOX_INFO></Body>",
         nullptr,
         BOX_TYPE_UNKNOWN,
         {}},
        {"<Body><BOX_INFO>" + send_details + "</BOX_INFO></Body>",
         nullptr,
         BOX_TYPE_UNKNOWN,
         {"ResultInfo_BoxInfo::loadXml() No box for [FaxSendBoxDetails]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        LogCapture log;
        XmlDocument doc;
        ResultInfo_BoxInfo result(request(SERVICE_ID_BOX_GET_INFO), RESULT_CODE_SUCCESS);
        load(result, c.body, doc);
        // Finding no record is no error: the code stays a success, and has_box_info() is what
        // tells the two outcomes apart.
        EXPECT_EQ(result.get_result_code(), RESULT_CODE_SUCCESS);
        EXPECT_EQ(result.has_box_info(), c.record != nullptr);
        EXPECT_EQ(result.get_box_type(), c.type);
        if (c.record) {
            EXPECT_EQ(result.get_base_box_info().toString(), c.record);
        }
        EXPECT_EQ(log.messages_at("WARN "), c.warnings);
    }
}

TEST(BoxInfoTest, WithoutARecordAndCopies) {
    ResultInfo_BoxInfo empty(request(SERVICE_ID_BOX_CREATE), RESULT_CODE_SUCCESS);
    EXPECT_FALSE(empty.has_box_info());
    EXPECT_EQ(empty.get_box_type(), BOX_TYPE_UNKNOWN);
    // Without a record the getter still returns a usable object, one with an empty number.
    EXPECT_STREQ(empty.get_base_box_info().get_no(), "");

    XmlDocument doc;
    ResultInfo_BoxInfo result(request(SERVICE_ID_BOX_GET_INFO), RESULT_CODE_SUCCESS);
    load(result,
         "<Body><BOX_INFO>" + base("fax_polling_box", "0") +
             "<FaxSendBoxDetails><SendAutoDelete>true</SendAutoDelete></FaxSendBoxDetails>"
             "</BOX_INFO></Body>",
         doc);
    ResultInfo_BoxInfo copy(result);
    ASSERT_TRUE(copy.has_box_info());
    // Different addresses mean the copy has a record of its own, so neither result depends on the
    // other's lifetime.
    EXPECT_NE(&copy.get_base_box_info(), &result.get_base_box_info());
    // The record is held through its base type. The cast succeeds only if the copy kept the
    // derived type, and the flag shows that its own data came along.
    const auto* fax = dynamic_cast<const FaxSendBoxInfo*>(&copy.get_base_box_info());
    ASSERT_NE(fax, nullptr);
    EXPECT_TRUE(fax->is_auto_delete());

    ResultInfo_BoxInfo& self = copy;
    // Assigns the object to itself. An assignment that freed the old record before copying the
    // source would lose it here.
    copy = self;
    EXPECT_TRUE(copy.has_box_info());
    // Assigning from a result without a record must drop the existing one, and the request's
    // service id comes along with the assignment.
    copy = empty;
    EXPECT_FALSE(copy.has_box_info());
    EXPECT_EQ(copy.get_service_id(), SERVICE_ID_BOX_CREATE);

    // a read that finds no record leaves none from before
    XmlDocument again;
    load(result, "<Body><BOX_INFO/></Body>", again);
    EXPECT_FALSE(result.has_box_info());
}

// The path starts as a user box with an empty number and changes only on a readable BoxBaseInfo
// directly under the root. In the second case the kind "all" cannot be read, so the earlier fax
// box keeps its number 3 and does not take the 4. A wrapped BoxBaseInfo is passed over without an
// error.
TEST(BoxNoTest, Bodies) {
    struct {
        std::string body;
        const char* error_msg;
        BOX_TYPE type;
        const char* no;
    } cases[] = {
        {"<Body><BOX_FREE_MIN_NO>" + base("user_box", "0005") + "</BOX_FREE_MIN_NO></Body>", "",
         BOX_TYPE_USER, "0005"},
        {"<Body><BOX_FREE_MIN_NO>" + base("fax_box", "3") + base("all", "4") +
             "</BOX_FREE_MIN_NO></Body>",
         "", BOX_TYPE_FAX, "3"},
        {"<Body><BOX_FREE_MIN_NO><W>" + base("fax_box", "3") + "</W></BOX_FREE_MIN_NO></Body>", "",
         BOX_TYPE_USER, ""},
        {"<Body>" + base("fax_box", "3") + "</Body>", "Invalid Root node", BOX_TYPE_USER, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        LogCapture log;
        XmlDocument doc;
        ResultInfo_BoxNo result(request(SERVICE_ID_BOX_GET_MIN_NO), RESULT_CODE_SUCCESS);
        load(result, c.body, doc);
        EXPECT_STREQ(result.get_error_msg(), c.error_msg);
        EXPECT_EQ(result.get_box_type(), c.type);
        EXPECT_STREQ(result.get_box_no(), c.no);
        EXPECT_TRUE(log.has_message("ResultInfo_BoxNo::loadXml()"));

        ResultInfo_BoxNo copy(result);
        EXPECT_EQ(copy.get_box_path(), result.get_box_path());
        // Built with another service and result code, so the matching code below proves that the
        // assignment replaced it.
        ResultInfo_BoxNo assigned(request(SERVICE_ID_BOX_CREATE), RESULT_CODE_CANCEL);
        assigned = result;
        EXPECT_STREQ(assigned.get_box_no(), c.no);
        EXPECT_EQ(assigned.get_result_code(), result.get_result_code());
    }
}

// The code is passed as text because the reader keeps it as sent; the cases use "00" and "none" as
// well as plain numbers.
std::string removed(const char* no, const char* code) {
    return "<RemoveInfo>" + base("user_box", no) + "<RemoveResult>" + code +
           "</RemoveResult></RemoveInfo>";
}

TEST(RemovedBoxListTest, Bodies) {
    struct {
        std::string body;
        // True as soon as one entry's code has a nonzero number: "0" with "5" sets it, while "0"
        // with "00" does not.
        bool has_error;
        std::vector<std::string> entries;  // toString of each
        std::vector<std::string> warnings;
    } cases[] = {
        {"<Body><BOX_REMOVED_LIST>" + removed("1", "0") + removed("2", "5") +
             "</BOX_REMOVED_LIST></Body>",
         true,
         {"<BoxRemoveResult> ErrCode[0] <BoxPath> (Type[user_box] BoxNo[1])",
          "<BoxRemoveResult> ErrCode[5] <BoxPath> (Type[user_box] BoxNo[2])"},
         {}},
        {"<Body><BOX_REMOVED_LIST>" + removed("1", "0") + removed("2", "00") +
             "</BOX_REMOVED_LIST></Body>",
         false,
         {"<BoxRemoveResult> ErrCode[0] <BoxPath> (Type[user_box] BoxNo[1])",
          "<BoxRemoveResult> ErrCode[00] <BoxPath> (Type[user_box] BoxNo[2])"},
         {}},
        // no digits count as 0 and the text is kept as sent
        {"<Body><BOX_REMOVED_LIST>" + removed("1", "none") + "</BOX_REMOVED_LIST></Body>",
         false,
         {"<BoxRemoveResult> ErrCode[none] <BoxPath> (Type[user_box] BoxNo[1])"},
         {}},
        {"<Body><BOX_REMOVED_LIST><RemoveInfo/></BOX_REMOVED_LIST></Body>",
         false,
         {"<BoxRemoveResult> ErrCode[] <BoxPath> (Type[user_box] BoxNo[])"},
         {}},
        // an outcome before any entry belongs to no box and counts for nothing
        {"<Body><BOX_REMOVED_LIST><RemoveResult>9</RemoveResult>" + base("fax_box", "4") +
             removed("1", "0") + "</BOX_REMOVED_LIST></Body>",
         false,
         {"<BoxRemoveResult> ErrCode[0] <BoxPath> (Type[user_box] BoxNo[1])"},
         {"ResultInfo_RemovedBoxList::load_children() No entry for [RemoveResult]",
          "ResultInfo_RemovedBoxList::load_children() No entry for [BoxBaseInfo]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        LogCapture log;
        XmlDocument doc;
        ResultInfo_RemovedBoxList result(request(SERVICE_ID_BOX_REMOVE), RESULT_CODE_SUCCESS);
        load(result, c.body, doc);
        // A box that could not be removed does not change the result code of the whole reply;
        // has_error() is what reports it.
        EXPECT_EQ(result.get_result_code(), RESULT_CODE_SUCCESS);
        EXPECT_EQ(result.has_error(), c.has_error);
        // Despite the name, the count covers successful removals too: codes "0" and "5" give 2. It
        // is an ASSERT because the loop below uses the expected size to index the result.
        ASSERT_EQ(result.get_error_box_count(), c.entries.size());
        std::vector<std::string> entries;
        for (int i = 0; i < static_cast<int>(c.entries.size()); ++i) {
            entries.push_back(result.get_error_box_at(i).toString());
            // The per-field getters must agree with the entry returned for the same index.
            EXPECT_EQ(result.get_result_code_at(i), result.get_error_box_at(i).result_code);
            EXPECT_STREQ(result.get_box_no_at(i), result.get_error_box_at(i).box_path.get_no());
            // One constant is enough, since each entry in the table is a user box or has the
            // default path, which is also a user box.
            EXPECT_EQ(result.get_box_type_at(i), BOX_TYPE_USER);
        }
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(log.messages_at("WARN "), c.warnings);
        EXPECT_TRUE(log.has_message("ResultInfo_RemovedBoxList::loadXml()"));
    }
}

TEST(RemovedBoxListTest, FlagIsClearedBeforeTheRootCheckAndIndexesStayInside) {
    ResultInfo_RemovedBoxList result(request(SERVICE_ID_BOX_REMOVE), RESULT_CODE_SUCCESS);
    XmlDocument first;
    load(result, "<Body><BOX_REMOVED_LIST>" + removed("1", "5") + "</BOX_REMOVED_LIST></Body>",
         first);
    // Confirms that the flag is set first; otherwise the later check for false would prove
    // nothing.
    EXPECT_TRUE(result.has_error());
    XmlDocument second;
    load(result, "<Body><OTHER/></Body>", second);
    EXPECT_EQ(result.get_result_code(), RESULT_CODE_SERVER_ERROR);
    EXPECT_STREQ(result.get_error_msg(), "Invalid Root node");
    EXPECT_FALSE(result.has_error());

    // Started after both loads, so it counts just the warnings of the three calls below.
    LogCapture log;
    // Index 1 is outside whether or not the single entry from the first load is still held. The
    // getters answer with empty text, or a user box for the type, and log one warning per call.
    EXPECT_STREQ(result.get_result_code_at(1), "");
    EXPECT_STREQ(result.get_box_no_at(-1), "");
    EXPECT_EQ(result.get_box_type_at(7), BOX_TYPE_USER);
    EXPECT_EQ(log.messages_at("WARN ").size(), 3u);
}

}  // namespace
}  // namespace tarnwick
