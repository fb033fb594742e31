/*
 * Feeds small XML bodies to the results for one document, a document list and a removal report,
 * and compares what the getters return with tables of expected values. The helpers at the top
 * build both the XML and the text toString should give for it, so a changed sample field has to
 * change on both sides. A body goes through load, which parses it and passes the root to load_xml;
 * the tests then look at the getters and the captured log. Other tests read into one object twice,
 * to show which state a second read clears, or check copies, ownership and indexes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/xml_document.h"
#include "support/log_capture.h"
#include "tarnwick/result.h"

namespace tarnwick {
namespace {

using testing::LogCapture;

// The service id is what the tests vary. The request id 4 is a filler that no test in this group
// looks at.
RequestInfo request(SERVICE_ID id) { return RequestInfo(id, 4, "10.0.0.5"); }

// The values go between single quotes without escaping, so a kind or number holding a quote, an
// ampersand or a less-than sign would make the body malformed.
std::string base(const char* kind, const char* no) {
    return std::string("<BoxBaseInfo BoxKind='") + kind + "' BoxNumber='" + no + "'/>";
}

// A document element with every field a user or a fax document has.
std::string doc(const char* element, const char* name) {
    // The element name serves both the opening and the closing tag, so a prefixed name such as
    // m:UserDocInfo still gives balanced XML while the fields inside stay unprefixed. User and fax
    // fields are present whichever element is asked for; the toString text therefore shows which
    // kind of record was made, not which fields the body held.
    return std::string("<") + element + "><DocumentName>" + name +
           "</DocumentName><PageCount>3</PageCount><Resolution>600</Resolution><DataSize>2048"
           "</DataSize><SaveDate>2024-05-01</SaveDate><DocumentSize>A4</DocumentSize><Color>"
           "grayscale</Color><FaxNumber>0123</FaxNumber><FaxName>Office</FaxName><IFaxInfo>i"
           "</IFaxInfo></" +
           element + ">";
}

// Compared with toString character by character, so spelling, brackets and spacing must follow
// that output exactly. The numbers repeat the sample values in doc(): 3 pages, 2048 bytes,
// resolution 600.
std::string base_text(const char* name) {
    return std::string("(Name[") + name +
           "] PageCount[3] DataSize[2048] Resolution[600] Tiemstamp[2024-05-01]";
}
// ColorMode[2] is what the sample's "grayscale" turns into. The fax number and name are in the
// same XML but must not show up in a user record.
std::string user_text(const char* name) {
    return "<UserDocInfo> <BaseDocInfo> " + base_text(name) + " PageSize[A4] ColorMode[2]";
}
std::string fax_text(const char* name) {
    return "<FaxDocInfo> <BaseDocInfo> " + base_text(name) + " Fax(No[0123] Name[Office]) iFax[i]";
}
// A record that was created but had no field filled: texts are empty and numbers are 0. This
// differs from having no record, which the tables below write as an empty string.
const char* const kEmptyUser =
    "<UserDocInfo> <BaseDocInfo> (Name[] PageCount[0] DataSize[0] Resolution[] Tiemstamp[] "
    "PageSize[] ColorMode[0]";
const char* const kEmptyFax =
    "<FaxDocInfo> <BaseDocInfo> (Name[] PageCount[0] DataSize[0] Resolution[] Tiemstamp[] "
    "Fax(No[] Name[]) iFax[]";

// Returns void because a gtest ASSERT needs that. A failed ASSERT leaves just this helper, so the
// calling test carries on with an unread result. The caller supplies the XmlDocument, which keeps
// the parsed tree alive after the call.
template <typename Result>
void load(Result& result, const std::string& body, XmlDocument& xml) {
    ASSERT_TRUE(xml.load(body)) << body;
    result.load_xml(xml.root());
}

// Order inside the body matters: the box element creates the record, and a later document element
// that is a direct child fills it. With the box first, fax_box and "f1" give a full fax record;
// with the document first, the box still creates a record, but it stays empty.
TEST(DocInfoTest, Bodies) {
    struct {
        std::string body;
        const char* error_msg;
        BOX_TYPE type;
        const char* box_no;
        std::string record;  // toString, or empty for none
    } cases[] = {
        {"<Body><DOC_INFO>" + base("fax_box", "7") + doc("FaxDocInfo", "f1") + "</DOC_INFO></Body>",
         "", BOX_TYPE_FAX, "7", fax_text("f1")},
        {"<Body><m:DOC_INFO>" + base("user_box", "1") + doc("m:UserDocInfo", "u1") +
             "</m:DOC_INFO></Body>",
         "", BOX_TYPE_USER, "1", user_text("u1")},
        // the record follows the box kind, not the element's name
        {"<Body><DOC_INFO>" + base("user_box", "1") + doc("FaxDocInfo", "x") + "</DOC_INFO></Body>",
         "", BOX_TYPE_USER, "1", user_text("x")},
        {"<Body><DOC_INFO>" + base("fax_polling_box", "0") + doc("UserDocInfo", "p") +
             "</DOC_INFO></Body>",
         "", BOX_TYPE_FAX_POLLING, "0", fax_text("p")},
        // a document element before its box is skipped; the record made after stays empty
        {"<Body><DOC_INFO>" + doc("UserDocInfo", "early") + base("user_box", "1") +
             "</DOC_INFO></Body>",
         "", BOX_TYPE_USER, "1", kEmptyUser},
        {"<Body><DOC_INFO>" + doc("UserDocInfo", "u") + "</DOC_INFO></Body>", "", BOX_TYPE_USER, "",
         ""},
        // only direct children are read
        {"<Body><DOC_INFO>" + base("fax_box", "7") + "<W>" + doc("FaxDocInfo", "deep") +
             "</W></DOC_INFO></Body>",
         "", BOX_TYPE_FAX, "7", kEmptyFax},
        // a second box makes a new, empty record
        {"<Body><DOC_INFO>" + base("user_box", "1") + doc("UserDocInfo", "u") +
             base("fax_box", "2") + "</DOC_INFO></Body>",
         "", BOX_TYPE_FAX, "2", kEmptyFax},
        {"<Body><DOC_INFO_LIST>" + base("fax_box", "7") + "</DOC_INFO_LIST></Body>",
         "Invalid Root node", BOX_TYPE_USER, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        LogCapture log;
        XmlDocument xml;
        // A new result per case, since a box read earlier would otherwise carry over into a case
        // whose body has none.
        ResultInfo_DocInfo result(request(SERVICE_ID_DOC_GET_INFO), RESULT_CODE_SUCCESS);
        load(result, c.body, xml);
        EXPECT_STREQ(result.get_error_msg(), c.error_msg);
        // The expected code is derived from the message: a non-empty text means the root check
        // failed and the code must have changed from success to server error.
        EXPECT_EQ(result.get_result_code(),
                  *c.error_msg ? RESULT_CODE_SERVER_ERROR : RESULT_CODE_SUCCESS);
        // Where the body gives no box, or the root is rejected, the expected type is BOX_TYPE_USER
        // with an empty number, which are the values a new result starts with.
        EXPECT_EQ(result.get_box_type(), c.type);
        EXPECT_STREQ(result.get_box_no(), c.box_no);
        EXPECT_EQ(result.has_doc_info(), !c.record.empty());
        // Without a record there is no text to compare; what get_doc_info returns in that state is
        // checked in the reread test.
        if (!c.record.empty()) {
            EXPECT_EQ(result.get_doc_info().toString(), c.record);
        }
        EXPECT_TRUE(log.has_message("ResultInfo_DocInfo::loadXml()"));
        // Skipped documents, nested documents and even a wrong root must pass without a warning.
        EXPECT_TRUE(log.messages_at("WARN ").empty());
    }
}

// The second body has a document but no box. The type and number from the first read stay, yet
// they do not count as a box for the new read: document "g" is skipped and no record is made.
TEST(DocInfoTest, ARereadKeepsTheBoxAndDropsTheRecord) {
    ResultInfo_DocInfo result(request(SERVICE_ID_DOC_MODIFY), RESULT_CODE_SUCCESS);
    XmlDocument first;
    load(result,
         "<Body><DOC_INFO>" + base("fax_box", "7") + doc("FaxDocInfo", "f") + "</DOC_INFO></Body>",
         first);
    ASSERT_TRUE(result.has_doc_info());
    XmlDocument second;
    load(result, "<Body><DOC_INFO>" + doc("FaxDocInfo", "g") + "</DOC_INFO></Body>", second);
    EXPECT_FALSE(result.has_doc_info());
    EXPECT_EQ(result.get_box_type(), BOX_TYPE_FAX);
    EXPECT_STREQ(result.get_box_no(), "7");
    EXPECT_STREQ(result.get_doc_info().get_name(), "");  // the shared empty record
}

// An application's own record class.
struct TaggedUserDoc : UserDocInfo {};

// The stored record must have the matching library type and be a separate object. A TaggedUserDoc
// is kept as a plain UserDocInfo, so whatever an application's subclass adds is not carried along.
TEST(DocInfoTest, SetDocInfoAndCopies) {
    UserDocInfo user;
    user.set_name("u");
    user.set_page_size("A3");
    FaxDocInfo fax;
    fax.set_name("f");
    fax.set_fax_number("99");
    BaseDocInfo plain;
    plain.set_name("p");
    TaggedUserDoc tagged;
    tagged.set_name("t");
    struct {
        const BaseDocInfo* given;
        // A pointer, because std::type_info cannot be copied into the table.
        const std::type_info* kind;
        std::string text;
    } cases[] = {
        {&user, &typeid(UserDocInfo), user.toString()},
        {&fax, &typeid(FaxDocInfo), static_cast<const BaseDocInfo&>(fax).toString()},
        {&plain, &typeid(BaseDocInfo), plain.toString()},
        {&tagged, &typeid(UserDocInfo), tagged.toString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ResultInfo_DocInfo result(request(SERVICE_ID_DOC_GET_INFO), RESULT_CODE_SUCCESS);
        // Starting with a fax record makes the next call a replacement that may also change the
        // kind, not just a first assignment.
        result.set_doc_info(fax);  // replaced below
        result.set_doc_info(*c.given);
        ASSERT_TRUE(result.has_doc_info());
        const BaseDocInfo& stored = result.get_doc_info();
        EXPECT_NE(&stored, c.given);
        // For a reference to a polymorphic class typeid gives the type of the actual object, so
        // this would catch a fax record cut down to its base.
        EXPECT_EQ(typeid(stored), *c.kind);
        EXPECT_EQ(stored.toString(), c.text);

        // handing the result its own record back is safe
        result.set_doc_info(result.get_doc_info());
        // The argument above refers to the very record being replaced. Freeing the old record
        // before copying from the argument would read released memory here.
        EXPECT_EQ(result.get_doc_info().toString(), c.text);

        ResultInfo_DocInfo copy(result);
        // Different addresses show that the copy has its own record; sharing one pointer would
        // leave two owners for it.
        EXPECT_NE(&copy.get_doc_info(), &result.get_doc_info());
        const BaseDocInfo& copied = copy.get_doc_info();
        EXPECT_EQ(typeid(copied), *c.kind);
        EXPECT_EQ(copy.get_doc_info().toString(), c.text);
        // Built with another service id on purpose: after the assignment the id must be
        // SERVICE_ID_DOC_GET_INFO, which shows that the request part is taken over together with
        // the record.
        ResultInfo_DocInfo assigned(request(SERVICE_ID_DOC_MODIFY), RESULT_CODE_SUCCESS);
        assigned = result;
        EXPECT_EQ(assigned.get_doc_info().toString(), c.text);
        EXPECT_EQ(assigned.get_service_id(), SERVICE_ID_DOC_GET_INFO);
        // Both names mean one object, so an assignment that dropped its own record first would
        // have nothing left to copy.
        ResultInfo_DocInfo& self = assigned;
        assigned = self;
        EXPECT_EQ(assigned.get_doc_info().toString(), c.text);
    }
    // A source without a record has nothing to clone, and the copy must report the same absence
    // instead of making an empty record.
    ResultInfo_DocInfo none(request(SERVICE_ID_DOC_GET_INFO), RESULT_CODE_SUCCESS);
    ResultInfo_DocInfo copy(none);
    EXPECT_FALSE(copy.has_doc_info());
}

// What a document list read leaves behind, in short.
struct ListOutcome {
    std::string error_msg;
    // Comes from the DocumentCount element and is independent of how many records were stored.
    unsigned int count;
    BOX_TYPE type;
    std::vector<std::string> records;
};

ListOutcome outcome(const ResultInfo_DocList& result) {
    ListOutcome out{result.get_error_msg(), result.get_doc_count(), result.get_box_type(), {}};
    // Storing the texts in list order lets one vector comparison check number, order, kind and
    // contents of the records together.
    for (const auto& record : result.get_list()) out.records.push_back(record->toString());
    return out;
}

// Unlike the single-document read, a document here needs no box before it, and the element name
// picks the record type. In the third case a user_box-style record and a fax record both come out
// of a fax box, and of the two DocumentCount values, 1 and 2, the later one stands.
TEST(DocListTest, Bodies) {
    struct {
        std::string body;
        const char* error_msg;
        unsigned int count;
        BOX_TYPE type;
        std::vector<std::string> records;
        std::vector<std::string> unknown;
    } cases[] = {
        // the count as reported, not the length of the list
        {"<Body><DOC_INFO_LIST>" + base("user_box", "1") + "<DocumentCount>5</DocumentCount>" +
             doc("UserDocInfo", "a") + doc("UserDocInfo", "b") + "</DOC_INFO_LIST></Body>",
         "",
         5,
         BOX_TYPE_USER,
         {user_text("a"), user_text("b")},
         {}},
        {"<Body><DOC_INFO_LIST>" + doc("UserDocInfo", "a") + "</DOC_INFO_LIST></Body>",
         "",
         0,
         BOX_TYPE_USER,
         {user_text("a")},
         {}},
        // the record follows the element's name, whatever the box
        {"<Body><p:DOC_INFO_LIST>" + base("fax_box", "7") + doc("p:UserDocInfo", "a") +
             doc("FaxDocInfo", "b") +
             "<DocumentCount>1</DocumentCount><DocumentCount>2"
             "</DocumentCount></p:DOC_INFO_LIST></Body>",
         "",
         2,
         BOX_TYPE_FAX,
         {user_text("a"), fax_text("b")},
         {}},
        // nested documents are not read; the outer element is an unknown node
        {"<Body><DOC_INFO_LIST><Group>" + doc("UserDocInfo", "a") + "</Group>" +
             doc("FaxDocInfo", "b") + "</DOC_INFO_LIST></Body>",
         "",
         0,
         BOX_TYPE_USER,
         {fax_text("b")},
         {"Unknown node [Group]"}},
        // text around the entries: unknown nodes without a name, the first too
        {"<Body><DOC_INFO_LIST>lead" + doc("UserDocInfo", "a") +
             "mid<Extra/></DOC_INFO_LIST></Body>",
         "",
         0,
         BOX_TYPE_USER,
         {user_text("a")},
         {"Unknown node []", "Unknown node []", "Unknown node [Extra]"}},
        {"<Body><DOC_INFO>" + doc("UserDocInfo", "a") + "</DOC_INFO></Body>",
         "Invalid Root node",
         0,
         BOX_TYPE_USER,
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        LogCapture log;
        XmlDocument xml;
        ResultInfo_DocList result(request(SERVICE_ID_DOC_GET_LIST), RESULT_CODE_SUCCESS);
        load(result, c.body, xml);
        ListOutcome got = outcome(result);
        EXPECT_EQ(got.error_msg, c.error_msg);
        EXPECT_EQ(got.count, c.count);
        EXPECT_EQ(got.type, c.type);
        EXPECT_EQ(got.records, c.records);
        std::vector<std::string> unknown;
        for (const std::string& m : log.messages_at("FINE ")) {
            // rfind with position 0 matches at the start of the text and nowhere else, so other
            // messages at this level are left out of the comparison.
            if (m.rfind("Unknown node", 0) == 0) unknown.push_back(m);
        }
        EXPECT_EQ(unknown, c.unknown);
        EXPECT_TRUE(log.has_message("ResultInfo_DocList::loadXml()"));
    }
}

// The list is emptied even though the second body has no valid root, so old records cannot be
// taken for the failed read's answer. The count of 3 survives, so after an error it no longer
// describes the list.
TEST(DocListTest, ARereadEmptiesTheListButKeepsTheCount) {
    ResultInfo_DocList result(request(SERVICE_ID_DOC_GET_LIST), RESULT_CODE_SUCCESS);
    XmlDocument first;
    load(result,
         "<Body><DOC_INFO_LIST><DocumentCount>3</DocumentCount>" + doc("UserDocInfo", "a") +
             "</DOC_INFO_LIST></Body>",
         first);
    ASSERT_EQ(result.get_list().size(), 1u);
    XmlDocument second;
    load(result, "<Body><NOTHING/></Body>", second);
    EXPECT_EQ(result.get_result_code(), RESULT_CODE_SERVER_ERROR);
    EXPECT_TRUE(result.get_list().empty());
    EXPECT_EQ(result.get_doc_count(), 3u);
}

TEST(DocListTest, OwnershipAndIndexes) {
    ResultInfo_DocList result(request(SERVICE_ID_DOC_GET_LIST), RESULT_CODE_SUCCESS);
    auto fax = std::make_unique<FaxDocInfo>();
    fax->set_name("mine");
    // Taken before the move, because the unique_ptr is null afterwards. The list owns the record
    // from then on, and this pointer is used for an address comparison alone.
    const BaseDocInfo* raw = fax.get();
    result.add_doc_info(std::move(fax));
    // A null record is dropped, which keeps the list free of null entries; the size below is
    // therefore 1, not 2.
    result.add_doc_info(nullptr);
    ASSERT_EQ(result.get_list().size(), 1u);
    EXPECT_EQ(&result.get_info_at(0), raw);  // the record itself, not a copy

    // Capturing starts after the additions, so the exact comparison below covers just the three
    // lookups.
    LogCapture log;
    // One index below the range, one just past the end of a one-entry list and one far outside.
    // Each must give an empty record and one warning.
    for (int index : {-1, 1, 99}) {
        SCOPED_TRACE(index);
        EXPECT_STREQ(result.get_info_at(index).get_name(), "");
    }
    EXPECT_EQ(log.messages_at("WARN "),
              (std::vector<std::string>{"ResultInfo_DocList::get_info_at(-1) out of range[1]",
                                        "ResultInfo_DocList::get_info_at(1) out of range[1]",
                                        "ResultInfo_DocList::get_info_at(99) out of range[1]"}));
    // The count is set to 8 while the list holds one record, and clearing the list must leave that
    // 8 alone.
    result.set_doc_num(8);
    result.clear_doc_list();
    EXPECT_TRUE(result.get_list().empty());
    EXPECT_EQ(result.get_doc_count(), 8u);
}

TEST(DocListTest, TenThousandDocuments) {
    std::string body =
        "<Body><DOC_INFO_LIST>" + base("user_box", "12") + "<DocumentCount>10000</DocumentCount>";
    for (int i = 0; i < 10000; ++i) {
        // Even numbers become user documents and odd ones fax documents. The temporary string
        // lives until the end of the statement, and doc() copies the name before that.
        body += doc(i % 2 ? "FaxDocInfo" : "UserDocInfo", ("doc" + std::to_string(i)).c_str());
    }
    body += "</DOC_INFO_LIST></Body>";
    XmlDocument xml;
    ResultInfo_DocList result(request(SERVICE_ID_DOC_GET_LIST), RESULT_CODE_SUCCESS);
    load(result, body, xml);
    EXPECT_EQ(result.get_result_code(), RESULT_CODE_SUCCESS);
    EXPECT_EQ(result.get_doc_count(), 10000u);
    EXPECT_STREQ(result.get_box_no(), "12");
    ASSERT_EQ(result.get_list().size(), 10000u);
    for (int i = 0; i < 10000; ++i) {
        const BaseDocInfo& record = result.get_info_at(i);
        const std::string name = "doc" + std::to_string(i);
        // ASSERT stops at the first wrong record; EXPECT could print thousands of failures for one
        // shifted index.
        ASSERT_EQ(record.get_name(), name);
        ASSERT_EQ(record.get_total_page(), 3u);
        ASSERT_EQ(typeid(record), i % 2 ? typeid(FaxDocInfo) : typeid(UserDocInfo)) << name;
    }
    EXPECT_EQ(result.get_info_at(9999).toString(), fax_text("doc9999"));
}

std::string removal(const char* name, const char* code) {
    return std::string("<RemoveInfo><DocumentName>") + name + "</DocumentName><RemoveResult>" +
           code + "</RemoveResult></RemoveInfo>";
}

// The error flag is separate from the result code: codes 0, 0 and 3 set the flag, yet the code
// stays at success because the reply itself was read. The codes are kept as text, so "x" is stored
// unchanged and does not raise the flag, and neither does an absent code.
TEST(RemovedDocListTest, Bodies) {
    struct {
        std::string body;
        bool has_error;
        BOX_TYPE type;
        std::vector<std::string> entries;  // toString of each, in order
        std::vector<std::string> warnings;
    } cases[] = {
        {"<Body><DOC_REMOVE>" + base("fax_box", "2") + removal("a", "0") + removal("b", "0") +
             removal("c", "3") + "</DOC_REMOVE></Body>",
         true,
         BOX_TYPE_FAX,
         {"<DocRemoveResult> ErrCode[0] DocName[a]", "<DocRemoveResult> ErrCode[0] DocName[b]",
          "<DocRemoveResult> ErrCode[3] DocName[c]"},
         {}},
        {"<Body><DOC_REMOVE>" + removal("a", "0") +
             "<RemoveInfo><RemoveResult>x</RemoveResult></RemoveInfo></DOC_REMOVE></Body>",
         false,
         BOX_TYPE_USER,
         {"<DocRemoveResult> ErrCode[0] DocName[a]", "<DocRemoveResult> ErrCode[x] DocName[]"},
         {}},
        // the box at any depth; an entry's elements after it still fill it
        {"<Body><DOC_REMOVE><RemoveInfo>" + base("fax_polling_box", "0") +
             "</RemoveInfo><DocumentName>late</DocumentName></DOC_REMOVE></Body>",
         false,
         BOX_TYPE_FAX_POLLING,
         {"<DocRemoveResult> ErrCode[] DocName[late]"},
         {}},
        // before any entry there is nothing to fill, and nothing counts as an error
        {"<Body><DOC_REMOVE><DocumentName>n</DocumentName><RemoveResult>4</RemoveResult>" +
             removal("a", "0") + "</DOC_REMOVE></Body>",
         false,
         BOX_TYPE_USER,
         {"<DocRemoveResult> ErrCode[0] DocName[a]"},
         {"ResultInfo_RemovedDocList::load_children() No entry for [DocumentName]",
          "ResultInfo_RemovedDocList::load_children() No entry for [RemoveResult]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        LogCapture log;
        XmlDocument xml;
        ResultInfo_RemovedDocList result(request(SERVICE_ID_DOC_REMOVE), RESULT_CODE_SUCCESS);
        load(result, c.body, xml);
        EXPECT_EQ(result.get_result_code(), RESULT_CODE_SUCCESS);
        EXPECT_EQ(result.has_error(), c.has_error);
        EXPECT_EQ(result.get_box_type(), c.type);
        // Must be an ASSERT, since the loop below indexes by the expected size and would otherwise
        // run outside a shorter list.
        ASSERT_EQ(result.get_error_doc_count(), c.entries.size());
        std::vector<std::string> entries;
        for (int i = 0; i < static_cast<int>(c.entries.size()); ++i) {
            entries.push_back(result.get_error_doc_at(i).toString());
            // The two shortcut getters have to agree with the entry they are taken from.
            EXPECT_EQ(result.get_doc_name_at(i), result.get_error_doc_at(i).doc_name);
            EXPECT_EQ(result.get_result_code_at(i), result.get_error_doc_at(i).result_code);
        }
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(log.messages_at("WARN "), c.warnings);
        EXPECT_TRUE(log.has_message("ResultInfo_RemovedDocList::loadXml()"));
    }
}

// Code "1" raises the flag in the first read. The second body fails the root check, and the flag
// must be down anyway, or it would still report the earlier removal's failure.
TEST(RemovedDocListTest, FlagIsClearedBeforeTheRootCheckAndIndexesStayInside) {
    ResultInfo_RemovedDocList result(request(SERVICE_ID_DOC_REMOVE_ALL), RESULT_CODE_SUCCESS);
    XmlDocument first;
    load(result, "<Body><DOC_REMOVE>" + removal("a", "1") + "</DOC_REMOVE></Body>", first);
    EXPECT_TRUE(result.has_error());
    XmlDocument second;
    load(result, "<Body><DOC_INFO/></Body>", second);
    EXPECT_STREQ(result.get_error_msg(), "Invalid Root node");
    EXPECT_FALSE(result.has_error());

    LogCapture log;
    // Index 1 is out of range whether the first read's entry is still held or not, so this does
    // not depend on what the failed read does to the list.
    EXPECT_STREQ(result.get_doc_name_at(1), "");
    EXPECT_STREQ(result.get_result_code_at(-3), "");
    EXPECT_EQ(log.messages_at("WARN ").size(), 2u);
}

}  // namespace
}  // namespace tarnwick
