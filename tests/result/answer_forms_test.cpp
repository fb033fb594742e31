/*
 * Compares spellings of one answer by the text that describes what was read from them. A builder
 * for each service returns a Forms with a plain answer and its variants; the first test reads them
 * through the tree and expects the same description and errors, so the builders need no expected
 * text of their own. For services that the one-pass reader handles, it also checks which spellings
 * that reader takes. The remaining tests cover faults, references that must be refused, and
 * targets that are shared or unused. Answers are put together with envelope and response, and
 * multiRef elements stand beside the response element, directly in the Body.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "execution/soap_response.h"
#include "platform/com_error.h"
#include "platform/xml_references.h"
#include "result/list_answer_reader.h"
#include "support/result_description.h"
#include "support/tree_reading.h"
#include "tarnwick/request.h"
#include "tarnwick/result.h"

// Every answer the library reads, written as SOAP 1.1 stacks write it: plain
// (literal), with its texts in several pieces (comments, CDATA sections),
// and encoded (xsi:type everywhere, records sent as multiRef elements that
// the answer refers to by href, references nested). Each form reads as the
// plain one does.

namespace tarnwick {
namespace {

// Declares the SOAP-ENV, SOAP-ENC, xsi and xsd prefixes once, so a body may use them freely. The
// prefix m is not among them: response declares it on its own element, and a multiRef outside that
// element that uses m has to declare it again. The body is inserted as it stands, so it must
// already be well-formed XML.
std::string envelope(const std::string& body) {
    return "<?xml version='1.0' encoding='utf-8'?><SOAP-ENV:Envelope "
           "xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/' "
           "xmlns:SOAP-ENC='http://schemas.xmlsoap.org/soap/encoding/' "
           "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
           "xmlns:xsd='http://www.w3.org/2001/XMLSchema'><SOAP-ENV:Body>" +
           body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// For example, "getUserList" gives <m:getUserListResponse xmlns:m='urn:box'>. Text added after the
// returned string becomes a sibling of the response, which is where the reference targets belong.
std::string response(const std::string& method, const std::string& inside) {
    return "<m:" + method + "Response xmlns:m='urn:box'>" + inside + "</m:" + method + "Response>";
}

// The entries of others must carry exactly the values of literal, since both are compared by
// description. For a service the one-pass reader handles, each must also hold something that makes
// that reader decline, such as a comment, a CDATA section or an href.
struct Forms {
    SERVICE_ID service;
    std::string literal;
    std::vector<std::string> others;
};

// The kana name is the text a]]>b, which a single CDATA section cannot hold because ]]> would end
// it. The second form therefore cuts it into a section with a]] and one with >b. In the third form
// the target id2 stands before id1, yet admin must still come first: the order of the list follows
// the references, not the targets. The user name in id2 is itself a reference, to a target that
// holds only text.
Forms user_list_forms() {
    return {
        SERVICE_ID_USER_GET_LIST,
        envelope(response("getUserList",
                          "<USER_INFO_LIST><UserCount>2</UserCount><UserInfo><UserID>1</UserID>"
                          "<UserLoginName>admin</UserLoginName><UserName>Admin</UserName>"
                          "<UserNameKana>a]]&gt;b</UserNameKana></UserInfo><UserInfo><UserID>2"
                          "</UserID><UserLoginName>hana</UserLoginName><UserName>Hana &amp; "
                          "&lt;Co&gt;</UserName><UserNameKana>H</UserNameKana></UserInfo>"
                          "</USER_INFO_LIST>")),
        {envelope(response(
             "getUserList",
             "<USER_INFO_LIST><UserCount>2<!-- c --></UserCount><UserInfo><UserID><![CDATA[1]]>"
             "</UserID><UserLoginName>ad<?pi x?>min</UserLoginName><UserName>Ad<!-- c -->min"
             "</UserName><UserNameKana><![CDATA[a]]]]><![CDATA[>b]]></UserNameKana></UserInfo>"
             "<UserInfo><UserID>2</UserID><UserLoginName><!-- l -->hana</UserLoginName>"
             "<UserName>Hana &amp; <![CDATA[<Co>]]></UserName><UserNameKana>H<!--k-->"
             "</UserNameKana></UserInfo></USER_INFO_LIST>")),
         envelope(response("getUserList", "<USER_INFO_LIST href='#id0'/>") +
                  "<multiRef id='id0' SOAP-ENC:root='0' xsi:type='m:USER_INFO_LIST' "
                  "xmlns:m='urn:box'><UserCount xsi:type='xsd:int'>2</UserCount>"
                  "<UserInfo href='#id1'/><UserInfo href='#id2'/></multiRef>"
                  "<multiRef id='id2'><UserID xsi:type='xsd:string'>2</UserID>"
                  "<UserLoginName>hana</UserLoginName><UserName href='#id3'/>"
                  "<UserNameKana>H</UserNameKana></multiRef>"
                  "<multiRef id='id1'><UserID>1</UserID><UserLoginName>admin</UserLoginName>"
                  "<UserName>Admin</UserName><UserNameKana>a]]&gt;b</UserNameKana></multiRef>"
                  "<multiRef id='id3' xsi:type='xsd:string'>Hana &amp; &lt;Co&gt;</multiRef>")}};
}

// BoxKind and BoxNumber are attributes, so following href='#c' has to bring over the attributes of
// the target and not just its children. The second box has no BoxDetails in any form, which makes
// a missing part read alike in each. The three counts add up to 2, the number of BoxListInfo
// elements.
Forms box_list_forms() {
    return {SERVICE_ID_BOX_GET_LIST,
            envelope(response(
                "getBoxList",
                "<BOX_INFO_LIST><UserBoxCount>1</UserBoxCount><FaxRecvBoxCount>0</FaxRecvBoxCount>"
                "<FaxSendBoxCount>1</FaxSendBoxCount><BoxListInfo><BoxBaseInfo BoxKind='user_box' "
                "BoxNumber='0001'/><BoxDetails><BoxName>Scans</BoxName><BoxOwnerID>admin"
                "</BoxOwnerID><SecurityOption>private</SecurityOption></BoxDetails></BoxListInfo>"
                "<BoxListInfo><BoxBaseInfo BoxKind='fax_polling_box' BoxNumber='0'/></BoxListInfo>"
                "</BOX_INFO_LIST>")),
            {envelope(response(
                 "getBoxList",
                 "<BOX_INFO_LIST><UserBoxCount><![CDATA[1]]></UserBoxCount><FaxRecvBoxCount>0"
                 "</FaxRecvBoxCount><FaxSendBoxCount>1</FaxSendBoxCount><BoxListInfo><BoxBaseInfo "
                 "BoxKind='user_box' BoxNumber='0001'/><BoxDetails><BoxName>Sc<!--c-->ans</BoxName>"
                 "<BoxOwnerID><![CDATA[ad]]>min</BoxOwnerID><SecurityOption>priv<![CDATA[ate]]>"
                 "</SecurityOption></BoxDetails></BoxListInfo><BoxListInfo><BoxBaseInfo "
                 "BoxKind='fax_polling_box' BoxNumber='0'/></BoxListInfo></BOX_INFO_LIST>")),
             envelope(response("getBoxList", "<BOX_INFO_LIST href='#a'/>") +
                      "<multiRef id='a'><UserBoxCount>1</UserBoxCount><FaxRecvBoxCount>0"
                      "</FaxRecvBoxCount><FaxSendBoxCount>1</FaxSendBoxCount><BoxListInfo "
                      "href='#b'/><BoxListInfo href='#d'/></multiRef><multiRef id='b'><BoxBaseInfo "
                      "href='#c'/><BoxDetails><BoxName>Scans</BoxName><BoxOwnerID>admin"
                      "</BoxOwnerID><SecurityOption>private</SecurityOption></BoxDetails>"
                      "</multiRef><multiRef id='c' BoxKind='user_box' BoxNumber='0001'/>"
                      "<multiRef id='d'><BoxBaseInfo BoxKind='fax_polling_box' BoxNumber='0'/>"
                      "</multiRef>")}};
}

// Numbers are cut as well as names: DiskQuota is 1 and 00 around a comment, BoxUsage is 4 followed
// by a CDATA 2. A reader that stopped at the first piece would get 1 and 4, which are still valid
// numbers, so it would give a wrong value and no parse error.
Forms box_info_forms() {
    return {SERVICE_ID_BOX_GET_INFO,
            envelope(response(
                "getBoxAttribute",
                "<BOX_INFO><BoxBaseInfo BoxKind='user_box' BoxNumber='0001'/><BoxDetails><BoxName>"
                "Scans</BoxName><BoxNameKana>S</BoxNameKana><BoxPassword>1234</BoxPassword>"
                "<BoxOwnerID>admin</BoxOwnerID><SecurityOption>private</SecurityOption><DiskQuota>"
                "100</DiskQuota><AutoDelete>7</AutoDelete><BoxUsage>42</BoxUsage></BoxDetails>"
                "</BOX_INFO>")),
            {envelope(response(
                 "getBoxAttribute",
                 "<BOX_INFO><BoxBaseInfo BoxKind='user_box' BoxNumber='0001'/><BoxDetails>"
                 "<BoxName>Sc<!--x-->ans</BoxName><BoxNameKana><![CDATA[S]]></BoxNameKana>"
                 "<BoxPassword>12<![CDATA[34]]></BoxPassword><BoxOwnerID>admin</BoxOwnerID>"
                 "<SecurityOption>private</SecurityOption><DiskQuota>1<!--x-->00</DiskQuota>"
                 "<AutoDelete><![CDATA[7]]></AutoDelete><BoxUsage>4<![CDATA[2]]></BoxUsage>"
                 "</BoxDetails></BOX_INFO>")),
             envelope(response("getBoxAttribute", "<BOX_INFO href='#r'/>") +
                      "<multiRef id='r'><BoxBaseInfo href='#base'/><BoxDetails href='#det'/>"
                      "</multiRef><multiRef id='base' BoxKind='user_box' BoxNumber='0001'/>"
                      "<multiRef id='det'><BoxName>Scans</BoxName><BoxNameKana>S</BoxNameKana>"
                      "<BoxPassword>1234</BoxPassword><BoxOwnerID>admin</BoxOwnerID>"
                      "<SecurityOption>private</SecurityOption><DiskQuota xsi:type='xsd:int'>100"
                      "</DiskQuota><AutoDelete>7</AutoDelete><BoxUsage>42</BoxUsage></multiRef>")}};
}

// In the encoded form the target d1 stands before l, the element that refers to it, while b stands
// after it. Finding a target must therefore not depend on whether it comes earlier or later than
// its reference.
Forms doc_list_forms() {
    return {SERVICE_ID_DOC_GET_LIST,
            envelope(response(
                "getDocList",
                "<DOC_INFO_LIST><BoxBaseInfo BoxKind='user_box' BoxNumber='0001'/><DocumentCount>1"
                "</DocumentCount><UserDocInfo><DocumentName>scan0001</DocumentName><PageCount>3"
                "</PageCount><Resolution>600x600</Resolution><DataSize>1234</DataSize><SaveDate>"
                "2026-12-25T10:00:00</SaveDate><DocumentSize>A4</DocumentSize><Color>color</Color>"
                "</UserDocInfo></DOC_INFO_LIST>")),
            {envelope(response(
                 "getDocList",
                 "<DOC_INFO_LIST><BoxBaseInfo BoxKind='user_box' BoxNumber='0001'/><DocumentCount>"
                 "<!--n-->1</DocumentCount><UserDocInfo><DocumentName>scan<![CDATA[0001]]>"
                 "</DocumentName><PageCount>3</PageCount><Resolution>600x<!--r-->600</Resolution>"
                 "<DataSize>12<!--d-->34</DataSize><SaveDate>2026-12-25T10:00:00</SaveDate>"
                 "<DocumentSize>A4</DocumentSize><Color><![CDATA[color]]></Color></UserDocInfo>"
                 "</DOC_INFO_LIST>")),
             envelope(response("getDocList", "<DOC_INFO_LIST href='#l'/>") +
                      "<multiRef id='d1'><DocumentName>scan0001</DocumentName><PageCount>3"
                      "</PageCount><Resolution>600x600</Resolution><DataSize>1234</DataSize>"
                      "<SaveDate>2026-12-25T10:00:00</SaveDate><DocumentSize>A4</DocumentSize>"
                      "<Color>color</Color></multiRef><multiRef id='l'><BoxBaseInfo href='#b'/>"
                      "<DocumentCount>1</DocumentCount><UserDocInfo href='#d1'/></multiRef>"
                      "<multiRef id='b' BoxKind='user_box' BoxNumber='0001'/>")}};
}

// Uses a FaxDocInfo record where the document list uses UserDocInfo. Resolution, DataSize and
// SaveDate are left out of all three forms, so whatever the reader reports for an absent field has
// to be the same in each. The fax number has a leading zero and is cut into 01 and 23.
Forms doc_info_forms() {
    return {
        SERVICE_ID_DOC_GET_INFO,
        envelope(response("getDocAttribute",
                          "<DOC_INFO><BoxBaseInfo BoxKind='fax_box' BoxNumber='0002'/><FaxDocInfo>"
                          "<DocumentName>fax1</DocumentName><PageCount>2</PageCount><FaxNumber>0123"
                          "</FaxNumber><FaxName>Office</FaxName><IFaxInfo>i</IFaxInfo></FaxDocInfo>"
                          "</DOC_INFO>")),
        {envelope(response(
             "getDocAttribute",
             "<DOC_INFO><BoxBaseInfo BoxKind='fax_box' BoxNumber='0002'/><FaxDocInfo>"
             "<DocumentName>fax<!--1-->1</DocumentName><PageCount><![CDATA[2]]></PageCount>"
             "<FaxNumber>01<![CDATA[23]]></FaxNumber><FaxName>Off<!--i-->ice</FaxName>"
             "<IFaxInfo>i</IFaxInfo></FaxDocInfo></DOC_INFO>")),
         envelope(response("getDocAttribute", "<DOC_INFO href='#i'/>") +
                  "<multiRef id='i'><BoxBaseInfo href='#b'/><FaxDocInfo href='#f'/></multiRef>"
                  "<multiRef id='b' BoxKind='fax_box' BoxNumber='0002'/><multiRef id='f'>"
                  "<DocumentName>fax1</DocumentName><PageCount>2</PageCount><FaxNumber>0123"
                  "</FaxNumber><FaxName>Office</FaxName><IFaxInfo>i</IFaxInfo></multiRef>")}};
}

// The references nest here: the status refers to s, and the JobInfo inside s refers to j. In the
// form with pieces the job id 17 is cut into 1 and 7, and the path is cut in the middle.
Forms download_status_forms() {
    return {
        SERVICE_ID_GET_DOWNLOAD_STATUS,
        envelope(response("getDownloadStatus",
                          "<DOWNLOAD_STATUS><JobInfo><JobID>17</JobID><JobStatus>finish"
                          "</JobStatus><PATH>/files/17.png</PATH></JobInfo></DOWNLOAD_STATUS>")),
        {envelope(response("getDownloadStatus",
                           "<DOWNLOAD_STATUS><JobInfo><JobID>1<!--j-->7</JobID><JobStatus>"
                           "<![CDATA[fin]]>ish</JobStatus><PATH>/files/<!--p-->17.png</PATH>"
                           "</JobInfo></DOWNLOAD_STATUS>")),
         envelope(response("getDownloadStatus", "<DOWNLOAD_STATUS href='#s'/>") +
                  "<multiRef id='s'><JobInfo href='#j'/></multiRef><multiRef id='j'><JobID "
                  "xsi:type='xsd:int'>17</JobID><JobStatus>finish</JobStatus><PATH>"
                  "/files/17.png</PATH></multiRef>")}};
}

// The image data is cut in the middle of its only group of four characters, so its pieces have to
// be joined before any decoding. In the type, the CDATA opening ends one C++ literal and NG]]>
// begins the next; the compiler joins them, and the text read is PNG.
Forms thumbnail_forms() {
    return {SERVICE_ID_DOC_GET_THUMBNAIL,
            envelope(response(
                "getThumbnail",
                "<THUMBNAIL><BoxBaseInfo BoxKind='user_box' BoxNumber='0001'/><UserDocInfo>"
                "<DocumentName>scan0001</DocumentName></UserDocInfo><Image><ImageData>QUJD"
                "</ImageData><ImageSize>3</ImageSize><ImageType>PNG</ImageType></Image>"
                "</THUMBNAIL>")),
            {envelope(response(
                 "getThumbnail",
                 "<THUMBNAIL><BoxBaseInfo BoxKind='user_box' BoxNumber='0001'/><UserDocInfo>"
                 "<DocumentName>scan<!--n-->0001</DocumentName></UserDocInfo><Image><ImageData>"
                 "QU<!--d-->JD</ImageData><ImageSize><![CDATA[3]]></ImageSize><ImageType>P<![CDATA["
                 "NG]]></ImageType></Image></THUMBNAIL>")),
             envelope(response("getThumbnail", "<THUMBNAIL href='#t'/>") +
                      "<multiRef id='t'><BoxBaseInfo href='#b'/><UserDocInfo href='#u'/><Image "
                      "href='#img'/></multiRef><multiRef id='b' BoxKind='user_box' "
                      "BoxNumber='0001'/><multiRef id='u'><DocumentName>scan0001</DocumentName>"
                      "</multiRef><multiRef id='img'><ImageData xsi:type='xsd:base64Binary'>QUJD"
                      "</ImageData><ImageSize>3</ImageSize><ImageType>PNG</ImageType>"
                      "</multiRef>")}};
}

// The first test walks this list, so a new builder has no effect until it is added here.
std::vector<Forms> forms() {
    return {user_list_forms(), box_list_forms(),        box_info_forms(), doc_list_forms(),
            doc_info_forms(),  download_status_forms(), thumbnail_forms()};
}

// Takes the description of the plain answer as the expectation for the other forms of the same
// service.
TEST(AnswerForms, EveryFormReadsAsThePlainAnswer) {
    for (const Forms& f : forms()) {
        SCOPED_TRACE(f.literal);
        const testing::TreeReading plain = testing::read_by_tree(f.service, f.literal);
        // rfind with position 0 can match only at the start, so this is a prefix test. It has to
        // come before the comparisons: if the plain answer failed to read and the others failed in
        // the same way, they would all be equal and the test would pass.
        ASSERT_EQ(plain.result.rfind("code 0 ", 0), 0u) << plain.result;
        for (const std::string& other : f.others) {
            // Nested inside the trace of the plain answer, so a failure prints both texts.
            SCOPED_TRACE(other);
            const testing::TreeReading reading = testing::read_by_tree(f.service, other);
            EXPECT_EQ(reading.result, plain.result);
            // Also catches a form that gives the right record but reports an error the plain one
            // does not, or the reverse.
            EXPECT_EQ(reading.errors, plain.errors);
            if (ListAnswerReader::reads(f.service)) {
                // The one-pass reader takes the plain answer and leaves the
                // other forms to the tree.
                const RequestInfo request(f.service, 1, "127.0.0.1");
                // A null result means that this reader declines the answer. The check below has to
                // be an ASSERT because *taken is dereferenced right after it.
                const auto taken =
                    ListAnswerReader::read(request, f.literal.data(), f.literal.size());
                ASSERT_NE(taken, nullptr);
                EXPECT_EQ(testing::describe(*taken), plain.result);
                // Declining matters as much as reading: a result from this reader for pieces or
                // references would be taken without the tree having joined or followed them.
                EXPECT_EQ(ListAnswerReader::read(request, other.data(), other.size()), nullptr);
            }
        }
    }
}

// A fault's texts in pieces and its detail in a namespace of the device's
// own, read as the plain fault; one whose detail holds no mfp keeps its
// faultstring and has no device code.
TEST(AnswerForms, FaultsInEveryForm) {
    // Goes the whole way from answer text to description: parse, find the fault, load it into a
    // result that already has the fault code. parsed stays in scope until load_fault is done with
    // the element taken from it. The check inside is an EXPECT because an ASSERT cannot be used in
    // a function that returns a value.
    const auto read_fault = [](const std::string& answer) {
        SoapResponse parsed;
        parsed.load(answer);
        const RequestInfo request(SERVICE_ID_BOX_GET_INFO, 1, "127.0.0.1");
        ResultInfo result(request, RESULT_CODE_SOAP_FAULT);
        EXPECT_TRUE(result.load_fault(parsed.fault()));
        return testing::describe(result);
    };
    const std::string plain = read_fault(envelope(
        "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>Box not found"
        "</faultstring><detail><mfp><errorcode>30</errorcode><errormsg>Box not found</errormsg>"
        "</mfp></detail></SOAP-ENV:Fault>"));
    // Pins the plain description to a literal. The next two comparisons use plain as their
    // expectation, so without this line a mistake common to the forms would go unnoticed.
    EXPECT_EQ(plain, "code 2 error 30 [Box not found] fault [SOAP-ENV:Server][Box not found]\n");
    // The error code is 3 and 0 around a comment and must read as 30. The space at the end of the
    // CDATA piece "Box " must survive the joining. A trace element stands before mfp in the
    // detail, and mfp and its children carry a prefix, so neither position nor prefix can be used
    // to find them.
    EXPECT_EQ(read_fault(envelope(
                  "<SOAP-ENV:Fault><faultcode>SOAP-ENV:<!--c-->Server</faultcode><faultstring>"
                  "Box <![CDATA[not]]> found</faultstring><detail><e:trace xmlns:e='urn:x'>at"
                  "</e:trace><d:mfp xmlns:d='urn:vendor:errors'><d:errorcode>3<!--c-->0"
                  "</d:errorcode><d:errormsg><![CDATA[Box ]]>not found</d:errormsg></d:mfp>"
                  "</detail></SOAP-ENV:Fault>")),
              plain);
    // Here the Fault element itself is a reference, and the detail inside its target is another,
    // so both have to be followed before the fault can be recognised and its code read.
    EXPECT_EQ(read_fault(envelope("<SOAP-ENV:Fault href='#f'/><multiRef id='f'><faultcode>"
                                  "SOAP-ENV:Server</faultcode><faultstring>Box not found"
                                  "</faultstring><detail href='#d'/></multiRef><multiRef id='d'>"
                                  "<mfp><errorcode>30</errorcode><errormsg>Box not found"
                                  "</errormsg></mfp></multiRef>")),
              plain);
    // This answer contains no error number, so the 3 expected here does not come from the device.
    // The message brackets stay empty, and "Server busy" shows up only in the fault part.
    EXPECT_EQ(read_fault(envelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                                  "<faultstring>Server busy</faultstring><detail><e:other "
                                  "xmlns:e='urn:x'>trace</e:other></detail></SOAP-ENV:Fault>")),
              "code 2 error 3 [] fault [SOAP-ENV:Server][Server busy]\n");
}

// References that cannot be followed refuse the answer, with the reason:
// never a list read as empty.
TEST(AnswerForms, ReferencesThatCannotBeFollowedAreRefused) {
    // Builds a chain in which r0 refers to r1 and so on up to r40. Each target exists and none
    // repeats, so nothing but the limit on depth can refuse it: 41 targets in a row against a
    // bound of 32.
    std::string deep = envelope(response("getUserList", "<USER_INFO_LIST href='#r0'/>"));
    std::string chain;
    for (int i = 0; i < 40; ++i) {
        chain += "<multiRef id='r" + std::to_string(i) + "'><UserInfo href='#r" +
                 std::to_string(i + 1) + "'/></multiRef>";
    }
    // Ends the chain with a target that has no reference, since r39 points to r40. Without it the
    // answer could also be refused for a missing target.
    chain += "<multiRef id='r40'><UserID>1</UserID></multiRef>";
    // Puts the targets directly inside the Body, just before its closing tag, the one place where
    // they count as targets.
    deep.insert(deep.find("</SOAP-ENV:Body>"), chain);
    // Ten references to ten to ten ...: far more copies than the answer holds.
    std::string wide = envelope(response("getUserList", "<USER_INFO_LIST href='#w0'/>"));
    // Nine levels, w0 to w8, each hold ten references to the next. Followed in full, w1 would be
    // copied 10 times, w2 100 times and w9 1,000,000,000 times, from a text with only 91
    // references. The nesting is just ten targets deep, below the bound of 32, so it is the bound
    // on copies that has to stop it.
    std::string levels;
    for (int i = 0; i < 9; ++i) {
        levels += "<multiRef id='w" + std::to_string(i) + "'>";
        for (int j = 0; j < 10; ++j) levels += "<UserInfo href='#w" + std::to_string(i + 1) + "'/>";
        levels += "</multiRef>";
    }
    levels += "<multiRef id='w9'><UserID>1</UserID></multiRef>";
    wide.insert(wide.find("</SOAP-ENV:Body>"), levels);
    // Pairs an answer with the exact message expected. In the cycle through a and b the message
    // names #a, the reference that comes back to a target still being followed. The multiRef that
    // refers to itself is refused although the response does not point to it. In the case of a
    // reference with content, the target a exists, so the content alone is the reason for refusal.
    const struct {
        std::string answer;
        std::string reason;
    } cases[] = {
        {envelope(response("getUserList", "<USER_INFO_LIST href='#id1'/>")),
         "SOAP reference [#id1] has no target"},
        {envelope(response("getUserList", "<USER_INFO_LIST href='#a'/>") +
                  "<multiRef id='a'><UserInfo href='#b'/></multiRef><multiRef id='b'><UserInfo "
                  "href='#a'/></multiRef>"),
         "SOAP reference [#a] is part of a cycle"},
        {envelope(response("getUserList", "<USER_INFO_LIST href='#a'/>") +
                  "<multiRef id='a'><UserInfo href='#a'/></multiRef>"),
         "SOAP reference [#a] is part of a cycle"},
        {envelope(response("getUserList", "") + "<multiRef id='a' href='#a'/>"),
         "SOAP reference [#a] is part of a cycle"},
        {envelope(response("getUserList", "<USER_INFO_LIST href='http://x/list'/>")),
         "SOAP reference [http://x/list] is not to an element of the answer"},
        {envelope(response("getUserList",
                           "<USER_INFO_LIST href='#a'><UserCount>1</UserCount>"
                           "</USER_INFO_LIST>") +
                  "<multiRef id='a'/>"),
         "SOAP reference [#a] has content of its own"},
        // A target is an element of the Body, not one deeper.
        {envelope(response("getUserList", "<USER_INFO_LIST href='#in'/><x id='in'/>")),
         "SOAP reference [#in] has no target"},
        {deep, "SOAP references nest deeper than 32"},
        {wide, "SOAP references grow the answer past its bound of copies"},
    };
    // Each case is tried on the tree first and then on the one-pass reader.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        SoapResponse parsed;
        // Stands outside the try, so the case counts as passed only if the refusal comes from
        // asking for the body; a ComError thrown here would escape and fail the test.
        parsed.load(c.answer);
        try {
            parsed.body();
            // Reached only when body() returned normally. It records the failure and goes on, so
            // the later cases still run.
            ADD_FAILURE() << "read";
        } catch (const ComError& e) {
            EXPECT_EQ(e.message(), c.reason);
        }
        const RequestInfo request(SERVICE_ID_USER_GET_LIST, 1, "127.0.0.1");
        // The one-pass reader must decline these answers too; otherwise a list could come back
        // from it although the tree refuses the same text.
        EXPECT_EQ(ListAnswerReader::read(request, c.answer.data(), c.answer.size()), nullptr);
    }
}

// A target referred to twice is copied twice; a target nobody refers to, or
// an id the answer repeats, changes nothing.
TEST(AnswerForms, SharedAndUnusedTargets) {
    // Two targets share the id u, with user ids 1 and 2, and the first in the document is the one
    // expected. The target named unused holds a complete UserInfo, which a search for such
    // elements through the whole Body would wrongly pick up.
    const std::string answer =
        envelope(response("getUserList",
                          "<USER_INFO_LIST><UserInfo href='#u'/><UserInfo "
                          "href='#u'/></USER_INFO_LIST>") +
                 "<multiRef id='u'><UserID>1</UserID></multiRef><multiRef id='u'><UserID>2"
                 "</UserID></multiRef><multiRef id='unused'><UserInfo><UserID>9</UserID>"
                 "</UserInfo></multiRef>");
    const testing::TreeReading reading = testing::read_by_tree(SERVICE_ID_USER_GET_LIST, answer);
    // The answer has no UserCount, so the count reads 0 while two records still follow: the
    // records come from the elements present and not from the count. Children absent from the
    // target give empty brackets.
    EXPECT_NE(reading.result.find("users 0\n<UserInfo> ID[1] Login[] Name[] NameKana[]\n"
                                  "<UserInfo> ID[1] Login[] Name[] NameKana[]\n"),
              std::string::npos)
        << reading.result;
    // Neither the unused target nor the second element with the id u may leave a trace in the
    // description.
    EXPECT_EQ(reading.result.find("ID[9]"), std::string::npos);
    EXPECT_EQ(reading.result.find("ID[2]"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
