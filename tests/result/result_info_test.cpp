/*
 * Checks the base result class with its SOAP fault, its XML reading helpers, the factory that
 * picks a result class by service id, and the callback that hands a result to a window. Most tests
 * walk a table of cases and build a new document, result and log capture for each, so that no case
 * sees what another left behind. Nodes come from parse(), and Probe gives access to the reading
 * helpers. Expected log lines are compared along with the fields, because they count as part of
 * the behaviour.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/com_error.h"
#include "platform/xml_document.h"
#include "support/log_capture.h"
#include "tarnwick/result.h"

namespace tarnwick {
namespace {

using testing::LogCapture;

// The defaults serve the tests where the service and the request id do not matter.
RequestInfo request(SERVICE_ID id = SERVICE_ID_USER_GET_LIST, int req_id = 7) {
    return RequestInfo(id, req_id, "10.0.0.5");
}

XmlNode parse(XmlDocument& doc, const std::string& text) {
    // ASSERT_TRUE cannot stand in a function that returns a value, so a failed load is only
    // recorded here and the test goes on with whatever root the document gives.
    EXPECT_TRUE(doc.load(text)) << text;
    return doc.root();
}

// Opens the protected helpers of the base.
struct Probe : ResultInfo {
    // Starting from SUCCESS makes any error that read_root sets visible, and an untouched result
    // provable.
    Probe() : ResultInfo(request(), RESULT_CODE_SUCCESS) {}
    using ResultInfo::read_root;
    using ResultInfo::search_node;
};

TEST(SoapFaultTest, TextsAndErrorCode) {
    // Null texts read back as empty strings. The code and message given here do not show in the
    // getters either: "9" reads as empty.
    SoapFault fault(nullptr, nullptr, "9", "ignored");
    EXPECT_STREQ(fault.get_fault_code(), "");
    EXPECT_STREQ(fault.get_fault_string(), "");
    EXPECT_STREQ(fault.get_error_code(), "");
    EXPECT_STREQ(fault.get_error_msg(), "");

    fault.set_fault_code("SOAP-ENV:Server");
    fault.set_fault_string(nullptr);
    // The int form stores decimal text, so -12 reads as "-12".
    fault.set_error_code(-12);
    EXPECT_STREQ(fault.get_fault_code(), "SOAP-ENV:Server");
    EXPECT_STREQ(fault.get_error_code(), "-12");
    fault.set_error_code(" 0x");
    EXPECT_STREQ(fault.get_error_code(), " 0x");  // text form stores it unchanged
    // Zero given as an int means no code and leaves the text empty, not "0".
    fault.set_error_code(0);
    EXPECT_STREQ(fault.get_error_code(), "");

    // Built on its own, the detail does keep the code it is given, and only the null message turns
    // into an empty string.
    SoapFaultDetail detail("12", nullptr);
    EXPECT_STREQ(detail.get_error_code(), "12");
    EXPECT_STREQ(detail.get_error_msg(), "");
}

TEST(ResultInfoTest, ConstructionAndCopy) {
    ResultInfo result(request(SERVICE_ID_DOC_COPY, 42), RESULT_CODE_TIMEOUT);
    EXPECT_EQ(result.get_service_id(), SERVICE_ID_DOC_COPY);
    EXPECT_EQ(result.get_req_id(), 42);
    EXPECT_EQ(result.get_result_code(), RESULT_CODE_TIMEOUT);
    // A new result has an empty fault, which reads as the code NONE.
    EXPECT_EQ(result.get_error_code(), SOAP_RESULT_CODE_NONE);

    result.get_soap_fault().set_fault_string("boom");
    // The number is read from the text in the manner of atoi: leading space and plus sign are
    // accepted and reading stops at the first other character, so " +31xyz" gives 31.
    result.get_soap_fault().set_error_code(" +31xyz");
    EXPECT_EQ(static_cast<int>(result.get_error_code()), 31);
    result.get_soap_fault().set_error_code(1234);  // device codes pass through
    EXPECT_EQ(static_cast<int>(result.get_error_code()), 1234);
    // Put back so that the copies below must carry the raw text; a copy made through the number
    // would come out as "31".
    result.get_soap_fault().set_error_code(" +31xyz");

    ResultInfo copy(result);
    copy.set_service_id(SERVICE_ID_DOC_MOVE);
    EXPECT_EQ(copy.get_service_id(), SERVICE_ID_DOC_MOVE);
    EXPECT_STREQ(copy.get_fault_string(), "boom");
    EXPECT_EQ(copy.get_req_id(), 42);
    // The target starts with another service and result code, so an assignment that did nothing
    // would show.
    ResultInfo assigned(request(), RESULT_CODE_SUCCESS);
    assigned = result;
    EXPECT_EQ(assigned.get_result_code(), RESULT_CODE_TIMEOUT);
    EXPECT_STREQ(assigned.get_soap_fault().get_error_code(), " +31xyz");
}

// SERVER_ERROR and CLIENT_ERROR write a fault code of their own, while the other codes leave the
// one that was there. A zero error code clears the earlier text, and a null text keeps the earlier
// message and logs nothing. The text "fine %s %d" must be stored and logged as it stands: used as
// a format string it would read arguments that do not exist.
TEST(ResultInfoTest, SetResultCode) {
    struct {
        RESULT_CODE code;
        int error_code;
        const char* text;
        const char* fault_code;  // after starting from "Before"
        const char* error_code_text;
        const char* error_msg;  // after starting from "old"
        const char* err_line;   // logged at ERR, or null
        const char* info_line;  // logged at INFO, or null
    } cases[] = {
        {RESULT_CODE_SERVER_ERROR, 2, "bad body", "SOAP-ENV:Server", "2", "bad body", "bad body",
         nullptr},
        {RESULT_CODE_CLIENT_ERROR, 14, "no route", "SOAP-ENV:Client", "14", "no route", "no route",
         nullptr},
        {RESULT_CODE_CANCEL, 0, nullptr, "Before", "", "old", nullptr, nullptr},
        {RESULT_CODE_SOAP_FAULT, 5, "device says", "Before", "5", "device says", "device says",
         nullptr},
        {RESULT_CODE_SUCCESS, 0, "fine %s %d", "Before", "", "fine %s %d", nullptr, "fine %s %d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code << " error " << c.error_code
                                          << " text " << (c.text ? c.text : "(null)"));
        LogCapture log;
        ResultInfo result(request(), RESULT_CODE_SUCCESS);
        // Each fault field gets a value first, so that a field left alone can be told from one
        // written. The fault string must keep its value in each case.
        result.get_soap_fault().set_fault_code("Before");
        result.get_soap_fault().set_fault_string("keep");
        result.get_soap_fault().set_error_code("99");
        result.get_soap_fault().set_error_msg("old");
        result.set_result_code(c.code, c.error_code, c.text);
        EXPECT_EQ(result.get_result_code(), c.code);
        EXPECT_STREQ(result.get_fault_code(), c.fault_code);
        EXPECT_STREQ(result.get_fault_string(), "keep");
        EXPECT_STREQ(result.get_soap_fault().get_error_code(), c.error_code_text);
        EXPECT_EQ(static_cast<int>(result.get_error_code()), c.error_code);
        EXPECT_STREQ(result.get_error_msg(), c.error_msg);
        // The level is passed padded with spaces to five characters, as are the other levels asked
        // for in these tests.
        std::vector<std::string> err = log.messages_at("ERR  ");
        std::vector<std::string> info = log.messages_at("INFO ");
        EXPECT_EQ(err,
                  c.err_line ? std::vector<std::string>{c.err_line} : std::vector<std::string>{});
        EXPECT_EQ(info,
                  c.info_line ? std::vector<std::string>{c.info_line} : std::vector<std::string>{});
        // The total also catches a line written at a level other than ERR and INFO, which the two
        // checks above would miss.
        EXPECT_EQ(log.messages().size(), (c.err_line || c.info_line) ? 1u : 0u);
    }
}

TEST(ResultInfoTest, SetResultCodeHonoursTheLogFilter) {
    LogCapture log;
    // At FATAL the ERR line of a server error is filtered out, but the message must still be
    // stored in the result: logging and storing are independent.
    LogManager::log().set_level(Log::FATAL);
    ResultInfo result(request(), RESULT_CODE_SUCCESS);
    result.set_result_code(RESULT_CODE_SERVER_ERROR, 2, "quiet");
    // The level is set on the log that the tests share. Left at FATAL, it could hide the lines
    // that later tests expect.
    LogManager::log().set_level(Log::FINE);
    EXPECT_STREQ(result.get_error_msg(), "quiet");
    EXPECT_TRUE(log.messages().empty());
}

// Names are compared without their prefix, with case, and as a whole. When nothing matches, the
// start node comes back instead of null, so a caller has to look at the name of what it gets
// before reading it as the element it asked for.
TEST(ResultInfoTest, SearchNode) {
    struct {
        const char* xml;
        const char* name;
        const char* found;  // name as written of what comes back
    } cases[] = {
        {"<Body><a><b><BOX_INFO>x</BOX_INFO></b></a></Body>", "BOX_INFO", "BOX_INFO"},
        {"<s:Body><a/><m:BOX_INFO/></s:Body>", "BOX_INFO", "m:BOX_INFO"},
        {"<BOX_INFO><BOX_INFO/></BOX_INFO>", "BOX_INFO", "BOX_INFO"},
        {"<Body><a/>text<!--c--></Body>", "BOX_INFO", "Body"},
        {"<Body><box_info/></Body>", "BOX_INFO", "Body"},
        {"<Body><BOX_INFOS/></Body>", "BOX_INFO", "Body"},
        // depth first: the nested match under the first child wins over a later sibling
        {"<Body><a><p:X id='1'/></a><X id='2'/></Body>", "X", "p:X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        XmlDocument doc;
        XmlNode body = parse(doc, c.xml);
        XmlNode found = Probe::search_node(body, c.name);
        ASSERT_FALSE(found.is_null());
        EXPECT_STREQ(found.name(), c.found);
    }
    XmlDocument doc;
    XmlNode body = parse(doc, "<Body><a><BOX_INFO/></a><BOX_INFO/></Body>");
    // Compares the nodes themselves, because both matches have the same name and only their place
    // tells the nested one from the later sibling.
    EXPECT_EQ(Probe::search_node(body, "BOX_INFO"), body.first_child().first_child());
    // a node that is no element gives null
    XmlNode text = parse(doc, "<Body>only text</Body>").first_child();
    // The parse above loaded new text into the document that body came from, so body is not used
    // past this point.
    EXPECT_TRUE(Probe::search_node(text, "BOX_INFO").is_null());
}

TEST(ResultInfoTest, SearchNodeSurvivesDeepNesting) {
    std::string xml;
    // A search that called itself for each level would need 200,000 stack frames here, enough to
    // exhaust a usual thread stack. The walk therefore has to keep its place without recursion.
    const int depth = 200000;
    for (int i = 0; i < depth; ++i) xml += "<a>";
    xml += "<X/>";
    for (int i = 0; i < depth; ++i) xml += "</a>";
    XmlDocument doc;
    XmlNode body = parse(doc, xml);
    EXPECT_STREQ(Probe::search_node(body, "X").name(), "X");
    // A search without a match has to go down all the levels and still end with the start node.
    EXPECT_EQ(Probe::search_node(body, "Y"), body);
}

// read_root takes an element, the name of the root to find, a reader for the found root and a step
// that prepares the result. Each way it can fail has its own message but the same SERVER_ERROR and
// INVALID_RESPONSE codes.
TEST(ResultInfoTest, ReadFrame) {
    struct {
        const char* xml;        // null: a null element is handed in
        bool text_node;         // hand in the first child (a text node) instead of the root
        const char* error_msg;  // null: the root was read
    } cases[] = {
        {nullptr, false, "Root node is NULL"},
        {"<Body><x><p:ROOT/></x></Body>", false, nullptr},
        {"<Body><m:ROOT/></Body>", false, nullptr},
        {"<ROOT/>", false, nullptr},
        {"<Body><OTHER/></Body>", false, "Invalid Root node"},
        {"<Body><root/></Body>", false, "Invalid Root node"},
        {"<Body><ROOT_/></Body>", false, "Invalid Root node"},
        {"<Body>text</Body>", true, "Invalid pointer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml ? c.xml : "(null element)");
        LogCapture log;
        XmlDocument doc;
        XmlNode element;
        if (c.xml) element = parse(doc, c.xml);
        // search_node gives null for a text node, so this case expects the message for a null node
        // in use, not the one for a root that was not found.
        if (c.text_node) element = element.first_child();
        Probe result;
        int prepared = 0;
        // Stays empty unless the reader is called, which shows that a failed search never reaches
        // it.
        std::string read_name;
        result.read_root(
            element, "ROOT", [&](const XmlNode& root) { read_name = root.local_name(); },
            [&] { ++prepared; });
        // The preparing step runs once for an element that is not null, even when the root is then
        // not found, and not at all for a null element. Code placed in it must not rely on a root
        // being there.
        EXPECT_EQ(prepared, c.xml ? 1 : 0);
        if (c.error_msg == nullptr) {
            EXPECT_EQ(read_name, "ROOT");
            EXPECT_EQ(result.get_result_code(), RESULT_CODE_SUCCESS);
            EXPECT_STREQ(result.get_error_msg(), "");
            EXPECT_TRUE(log.messages_at("ERR  ").empty());
        } else {
            EXPECT_EQ(read_name, "");
            EXPECT_EQ(result.get_result_code(), RESULT_CODE_SERVER_ERROR);
            EXPECT_EQ(result.get_error_code(), SOAP_RESULT_CODE_INVALID_RESPONSE);
            EXPECT_STREQ(result.get_fault_code(), "SOAP-ENV:Server");
            EXPECT_STREQ(result.get_error_msg(), c.error_msg);
            EXPECT_EQ(log.messages_at("ERR  "), std::vector<std::string>{c.error_msg});
        }
    }
}

TEST(ResultInfoTest, ReadFrameCatchesReaderErrorsAndKeepsWhatWasRead) {
    XmlDocument doc;
    XmlNode body = parse(doc, "<Body><ROOT><a>1</a></ROOT></Body>");
    Probe result;
    int steps = 0;
    // The preparing step is left out here, so it is optional.
    result.read_root(body, "ROOT", [&](const XmlNode& root) {
        ++steps;
        // The root has a single child, so its next sibling is a null node, and asking that for its
        // text throws a ComError. The second increment is never reached.
        root.first_child().next_sibling().text();  // a missing node
        ++steps;
    });
    // The exception ends the reader but undoes nothing: the first step stands, and read_root turns
    // the error into a result code in place of letting it out.
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(result.get_result_code(), RESULT_CODE_SERVER_ERROR);
    EXPECT_STREQ(result.get_error_msg(), "Invalid pointer");
}

// The element is accepted by its name without prefix but with case, so SOAP-ENV:Fault passes and
// fault does not. A fault without a device code gets the error code "3", whereas one that is
// present is kept as text, such as "007". A refused element returns false, and its texts are not
// taken over: the fault string stays empty although the element has one.
TEST(ResultInfoTest, LoadFault) {
    struct {
        const char* xml;
        bool returns;
        RESULT_CODE code;
        const char* fault_code;
        const char* fault_string;
        const char* error_code;
        const char* error_msg;
    } cases[] = {
        {"<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>Box error"
         "</faultstring><detail><mfp><errorcode>12</errorcode><errormsg>Wrong password"
         "</errormsg></mfp></detail></SOAP-ENV:Fault>",
         true, RESULT_CODE_SOAP_FAULT, "SOAP-ENV:Server", "Box error", "12", "Wrong password"},
        {"<Fault><faultstring>f</faultstring><faultcode>c</faultcode></Fault>", true,
         RESULT_CODE_SOAP_FAULT, "c", "f", "3", ""},
        // detail and mfp anywhere below, missing fields empty, non-text fields skipped
        {"<Fault><x><faultcode>c</faultcode></x><faultstring>f</faultstring><detail><y><mfp>"
         "<errormsg/><errorcode>007</errorcode></mfp></y></detail></Fault>",
         true, RESULT_CODE_SOAP_FAULT, "c", "f", "007", ""},
        // the descendant search is by name as written: a prefixed detail is no detail
        {"<Fault><faultcode>c</faultcode><faultstring>f</faultstring><e:detail><mfp>"
         "<errorcode>1</errorcode></mfp></e:detail></Fault>",
         true, RESULT_CODE_SOAP_FAULT, "c", "f", "3", ""},
        // the entries of a detail may be of any namespace, beside others
        {"<Fault><faultcode>c</faultcode><faultstring>f</faultstring><detail>"
         "<e:other xmlns:e='urn:x'>trace</e:other><d:mfp xmlns:d='urn:vendor:errors'>"
         "<d:errorcode>30</d:errorcode><d:errormsg>Box not found</d:errormsg></d:mfp>"
         "</detail></Fault>",
         true, RESULT_CODE_SOAP_FAULT, "c", "f", "30", "Box not found"},
        {"<Fault xmlns:d='urn:d'><faultcode>c</faultcode><faultstring>f</faultstring><detail>"
         "<mfp xmlns='urn:d'><errorcode>31</errorcode></mfp></detail></Fault>",
         true, RESULT_CODE_SOAP_FAULT, "c", "f", "31", ""},
        // a detail without "mfp" carries no device code, as no detail does
        {"<Fault><faultcode>c</faultcode><faultstring>Server busy</faultstring><detail>"
         "<e:other xmlns:e='urn:x'>trace</e:other></detail></Fault>",
         true, RESULT_CODE_SOAP_FAULT, "c", "Server busy", "3", ""},
        {"<Fault><faultcode>c</faultcode><faultstring>f</faultstring><detail/></Fault>", true,
         RESULT_CODE_SOAP_FAULT, "c", "f", "3", ""},
        {"<Fault><faultcode>c</faultcode><faultstring>f</faultstring><detail>text</detail>"
         "</Fault>",
         true, RESULT_CODE_SOAP_FAULT, "c", "f", "3", ""},
        // texts in several pieces, in each field
        {"<Fault><faultcode>SOAP-ENV:<!-- c -->Server</faultcode><faultstring><![CDATA[a]]]]>"
         "<![CDATA[>b]]></faultstring><detail><mfp><errorcode>3<!-- c -->0</errorcode>"
         "<errormsg>Hana &amp; <![CDATA[<Co>]]></errormsg></mfp></detail></Fault>",
         true, RESULT_CODE_SOAP_FAULT, "SOAP-ENV:Server", "a]]>b", "30", "Hana & <Co>"},
        {"<Body><faultcode>c</faultcode><faultstring>f</faultstring></Body>", false,
         RESULT_CODE_SERVER_ERROR, "SOAP-ENV:Server", "", "2",
         "ResultInfo::load_fault() Tag name should be Fault:INVALID TAG[Body]"},
        {"<fault><faultcode>c</faultcode><faultstring>f</faultstring></fault>", false,
         RESULT_CODE_SERVER_ERROR, "SOAP-ENV:Server", "", "2",
         "ResultInfo::load_fault() Tag name should be Fault:INVALID TAG[fault]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        XmlDocument doc;
        XmlNode fault = parse(doc, c.xml);
        // Starting as SOAP_FAULT, the result keeps that code when the fault is read, and only a
        // refused element changes it to SERVER_ERROR.
        ResultInfo result(request(), RESULT_CODE_SOAP_FAULT);
        EXPECT_EQ(result.load_fault(fault), c.returns);
        EXPECT_EQ(result.get_result_code(), c.code);
        EXPECT_STREQ(result.get_fault_code(), c.fault_code);
        EXPECT_STREQ(result.get_fault_string(), c.fault_string);
        EXPECT_STREQ(result.get_soap_fault().get_error_code(), c.error_code);
        EXPECT_STREQ(result.get_error_msg(), c.error_msg);
    }
}

// Both faultcode and faultstring are required, unlike detail. If either is missing, or the element
// is null, the ComError leaves load_fault, where read_root would have caught it, so a caller must
// be ready to catch it.
TEST(ResultInfoTest, LoadFaultLetsReaderErrorsEscape) {
    const char* cases[] = {
        nullptr,  // a null element
        "<Fault><faultcode>c</faultcode></Fault>",
        "<Fault><faultstring>f</faultstring></Fault>",
    };
    for (const char* xml : cases) {
        SCOPED_TRACE(xml ? xml : "(null element)");
        XmlDocument doc;
        XmlNode fault;
        if (xml) fault = parse(doc, xml);
        ResultInfo result(request(), RESULT_CODE_SOAP_FAULT);
        try {
            result.load_fault(fault);
            // Reached only if load_fault returned normally; without this line a missing exception
            // would pass unnoticed.
            ADD_FAILURE() << "no ComError";
        } catch (const ComError& e) {
            EXPECT_EQ(e.code(), ComError::kInvalidPointer);
        }
        // The failed read leaves the result code as it was, so the code alone does not tell the
        // caller that reading stopped early.
        EXPECT_EQ(result.get_result_code(), RESULT_CODE_SOAP_FAULT);
    }
}

TEST(ResultInfoTest, Factory) {
    // The ids are written as numbers, which pins the values of the service ids as well as the
    // class made for each. Several ids share a class, so the class of a result does not tell which
    // service it answers.
    struct {
        int id;
        const std::type_info* kind;  // null: no result
    } cases[] = {
        {-1, nullptr},
        {0, nullptr},
        {1, &typeid(ResultInfo_BoxList)},
        {2, &typeid(ResultInfo_BoxInfo)},
        {3, &typeid(ResultInfo_BoxInfo)},
        {4, &typeid(ResultInfo_BoxNo)},
        {5, &typeid(ResultInfo_BoxInfo)},
        {6, &typeid(ResultInfo_BoxInfo)},
        {7, &typeid(ResultInfo_RemovedBoxList)},
        {8, &typeid(ResultInfo_DocList)},
        {9, &typeid(ResultInfo_DocInfo)},
        {10, &typeid(ResultInfo_DocInfo)},
        {11, &typeid(ResultInfo)},
        {12, &typeid(ResultInfo)},
        {13, &typeid(ResultInfo_RemovedDocList)},
        {14, &typeid(ResultInfo_RemovedDocList)},
        {15, &typeid(ResultInfo_UserList)},
        {16, &typeid(ResultInfo_DownloadStatus)},
        {17, &typeid(ResultInfo_DownloadStatus)},
        {18, &typeid(ResultInfo_Thumbnail)},
        {19, nullptr},  // progress notices are made by the download job only
        {20, &typeid(ResultInfo_DownloadStatus)},
        {21, &typeid(ResultInfo_Download)},
        {22, nullptr},
        {1000, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "service id " << c.id);
        LogCapture log;
        // The factory returns a raw pointer that the caller owns, and null for an id it has no
        // class for.
        std::unique_ptr<ResultInfo> result(
            ResultInfo::create_result_info(request(static_cast<SERVICE_ID>(c.id), 9)));
        if (c.kind == nullptr) {
            EXPECT_EQ(result, nullptr);
            // A refused id leaves exactly one ERR line with its number, for instance "Unknown
            // ServiceID(22)".
            EXPECT_EQ(log.messages_at("ERR  "),
                      std::vector<std::string>{"Unknown ServiceID(" + std::to_string(c.id) + ")"});
            continue;
        }
        ASSERT_NE(result, nullptr);
        // The reference lets typeid report the class that was really made, where the static type
        // is ResultInfo for each id.
        const ResultInfo& made = *result;
        EXPECT_EQ(typeid(made), *c.kind);
        EXPECT_EQ(result->get_service_id(), c.id);
        EXPECT_EQ(result->get_req_id(), 9);
        EXPECT_EQ(result->get_result_code(), RESULT_CODE_SUCCESS);
        EXPECT_TRUE(log.messages_at("ERR  ").empty());
    }
}

TEST(ResultInfoTest, PlainResultReadsNothing) {
    ResultInfo result(request(SERVICE_ID_DOC_COPY, 9), RESULT_CODE_SUCCESS);
    XmlDocument doc;
    result.load_xml(parse(doc, "<Body><anything/></Body>"));
    // For the base class a null node is no error, whereas read_root answers one with "Root node is
    // NULL".
    result.load_xml(XmlNode());
    EXPECT_EQ(result.get_result_code(), RESULT_CODE_SUCCESS);
    EXPECT_STREQ(result.get_error_msg(), "");
}

// Records what a window receives and reads the result while it is handled.
struct RecordingWindow : ResultWindow {
    long send_message(unsigned int message, std::uintptr_t wparam, std::intptr_t lparam) override {
        // The address of the result travels as an integer in lparam, so the window has to turn it
        // back into a pointer of the same type.
        const auto* result = reinterpret_cast<const ResultInfo*>(lparam);
        // The request id is copied out during the call. A handler should not count on the result
        // living longer than that; the stored pointer serves only to compare addresses.
        calls.push_back({message, wparam, result, result->get_req_id()});
        return 0;
    }
    struct Call {
        unsigned int message;
        std::uintptr_t wparam;
        const ResultInfo* result;
        int req_id;
    };
    std::vector<Call> calls;
};

TEST(CallbackTest, DeliversToTheWindowOrLogsOnly) {
    RecordingWindow window;
    struct {
        WindowHandle handle;
        std::size_t sent;
    } cases[] = {{nullptr, 0}, {&window, 1}};
    // A null handle is a valid setting: nothing is sent, but the log line is written just as it is
    // with a window.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handle ? "window" : "null handle");
        window.calls.clear();
        LogCapture log;
        ResultInfo result(request(SERVICE_ID_DOC_MOVE, 5), RESULT_CODE_BUSY);
        const Callback callback(c.handle);
        callback(result);
        EXPECT_EQ(log.messages(),
                  std::vector<std::string>{
                      "*** Callback() - ResultInfo(ServiceID[12] RequestID[5] ResultCode[6])"});
        ASSERT_EQ(window.calls.size(), c.sent);
        if (c.sent) {
            EXPECT_EQ(window.calls[0].message, 0x0800u);
            // wparam carries the result code, here 6 for RESULT_CODE_BUSY as in the log line, and
            // lparam the address of the caller's own object, not of a copy.
            EXPECT_EQ(window.calls[0].wparam, 6u);
            EXPECT_EQ(window.calls[0].result, &result);
            EXPECT_EQ(window.calls[0].req_id, 5);
        }
    }
}

TEST(CallbackTest, HandleCanChange) {
    RecordingWindow window;
    LogCapture log;
    Callback callback;
    EXPECT_EQ(callback.get_windows_handle(), nullptr);
    EXPECT_TRUE(log.messages().empty());  // construction logs nothing
    callback.set_windows_handle(&window);
    // Setting the handle writes one line. The count is checked before any delivery, since each
    // delivery adds a line.
    ASSERT_EQ(log.messages().size(), 1u);
    // rfind with position 0 is a test for a prefix. The address after it differs from run to run,
    // so the rest is not compared.
    EXPECT_EQ(log.messages()[0].rfind("Callback::set_windows_handle(HWND[0x", 0), 0u);
    Callback copy(callback);
    ResultInfo result(request(), RESULT_CODE_SUCCESS);
    copy(result);
    // Clearing the original must not reach the copy, which holds a handle of its own.
    callback.set_windows_handle(nullptr);
    callback(result);
    copy = callback;
    copy(result);
    // Only the first delivery, through the copy, finds a window. The original has been cleared by
    // the second, and the copy has taken over that null handle by the third.
    EXPECT_EQ(window.calls.size(), 1u);
}

// The call operator is the point where an application takes delivery over.
TEST(CallbackTest, DerivedCallbackReplacesDelivery) {
    struct Counting : Callback {
        void operator()(ResultInfo& r) const override { seen.push_back(r.get_req_id()); }
        // The call operator is const, so an override that records anything needs mutable members
        // or state kept elsewhere.
        mutable std::vector<int> seen;
    } counting;
    // Called through the base type, as code that only knows Callback would do; the override is
    // reached only because the operator is virtual. A Callback copied by value would lose it.
    const Callback& as_base = counting;
    ResultInfo result(request(SERVICE_ID_DOC_COPY, 3), RESULT_CODE_SUCCESS);
    as_base(result);
    EXPECT_EQ(counting.seen, std::vector<int>{3});
}

}  // namespace
}  // namespace tarnwick
