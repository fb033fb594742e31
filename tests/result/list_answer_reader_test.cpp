#include "result/list_answer_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/result_description.h"
#include "support/tree_reading.h"
#include "tarnwick/request.h"
#include "tarnwick/result.h"

namespace tarnwick {
namespace {

using testing::describe;
using testing::LogCapture;

struct Reading {
    bool taken = false;  // the one-pass reader gave a result
    std::string result;
    std::vector<std::string> lines;
};

Reading by_one_pass(SERVICE_ID service, const std::string& answer) {
    LogCapture log;
    Reading reading;
    const RequestInfo request(service, 1, "127.0.0.1");
    std::unique_ptr<ResultInfo> result =
        ListAnswerReader::read(request, answer.data(), answer.size());
    reading.taken = result != nullptr;
    if (result) reading.result = describe(*result);
    reading.lines = log.messages();
    return reading;
}

const char kEnvelopeStart[] =
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/'>"
    "<SOAP-ENV:Body><m:Response xmlns:m='urn:box'>";
const char kEnvelopeEnd[] = "</m:Response></SOAP-ENV:Body></SOAP-ENV:Envelope>";

std::string in_envelope(const std::string& list) { return kEnvelopeStart + list + kEnvelopeEnd; }

struct Case {
    SERVICE_ID service;
    std::string answer;
};

Case users(const std::string& inside) {
    return {SERVICE_ID_USER_GET_LIST,
            in_envelope("<USER_INFO_LIST>" + inside + "</USER_INFO_LIST>")};
}
Case documents(const std::string& inside) {
    return {SERVICE_ID_DOC_GET_LIST, in_envelope("<DOC_INFO_LIST>" + inside + "</DOC_INFO_LIST>")};
}
Case boxes(const std::string& inside) {
    return {SERVICE_ID_BOX_GET_LIST, in_envelope("<BOX_INFO_LIST>" + inside + "</BOX_INFO_LIST>")};
}

const char kUser[] =
    "<UserInfo><UserID>7</UserID><UserLoginName>al</UserLoginName><UserName>Al</UserName>"
    "<UserNameKana>A long kana text beyond sixteen</UserNameKana></UserInfo>";
const char kDocument[] =
    "<UserDocInfo><DocumentName>Scan_1</DocumentName><PageCount>3</PageCount>"
    "<Resolution>600x600</Resolution><DataSize>1234</DataSize><SaveDate>2024-05-01T10:20:30"
    "</SaveDate><DocumentSize>A4</DocumentSize><Color>color</Color></UserDocInfo>";
const char kBox[] =
    "<BoxListInfo><BoxBaseInfo BoxKind='user_box' BoxNumber='0012'/><BoxDetails><BoxName>Team"
    "</BoxName><BoxOwnerID>u1</BoxOwnerID><SecurityOption>private</SecurityOption></BoxDetails>"
    "</BoxListInfo>";

// Answers as devices send them, and their odd corners.
std::vector<Case> taken_cases() {
    const std::string long_name(40, 'N');
    return {
        users(std::string("<UserCount>2</UserCount>") + kUser + kUser),
        documents(std::string("<BoxBaseInfo BoxKind='user_box' BoxNumber='12'/>"
                              "<DocumentCount>1</DocumentCount>") +
                  kDocument),
        boxes(std::string("<UserBoxCount>1</UserBoxCount><FaxRecvBoxCount>0</FaxRecvBoxCount>"
                          "<FaxSendBoxCount>3</FaxSendBoxCount>") +
              kBox + kBox),
        // A declaration, a byte order mark, white space and line breaks between elements.
        {SERVICE_ID_USER_GET_LIST, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" +
                                       in_envelope(std::string("\r\n  <USER_INFO_LIST>\n\t") +
                                                   kUser + "\r\n</USER_INFO_LIST>\n")},
        {SERVICE_ID_USER_GET_LIST,
         "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' ?>" +
             in_envelope(std::string("<USER_INFO_LIST>") + kUser + "</USER_INFO_LIST>")},
        {SERVICE_ID_USER_GET_LIST, "<?xml version='1.0'?>  " + users(kUser).answer + "\n\n"},
        // Prefixes everywhere, a default namespace, a header, a second Body.
        {SERVICE_ID_USER_GET_LIST,
         "<e:Envelope xmlns:e='s'><e:Header><a>1</a></e:Header><e:Body><r:x xmlns:r='u'>"
         "<r:USER_INFO_LIST><r:UserCount>1</r:UserCount><r:UserInfo><r:UserID>1</r:UserID>"
         "<a:b:UserName>n</a:b:UserName></r:UserInfo></r:USER_INFO_LIST></r:x></e:Body>"
         "<e:Body><Fault/></e:Body></e:Envelope>"},
        {SERVICE_ID_USER_GET_LIST,
         "<Envelope xmlns='s'><Body><x xmlns='u'><USER_INFO_LIST><UserInfo><UserID>1</UserID>"
         "</UserInfo></USER_INFO_LIST></x></Body></Envelope>"},
        // The list found deeper, after other elements; elements after it.
        {SERVICE_ID_USER_GET_LIST,
         in_envelope("<other><deep>t</deep></other><wrap><USER_INFO_LIST><UserInfo><UserID>2"
                     "</UserID></UserInfo></USER_INFO_LIST></wrap><USER_INFO_LIST><UserInfo>"
                     "<UserID>3</UserID></UserInfo></USER_INFO_LIST><Fault/>")},
        // Entities, white space kept around text, '>' in text, multi-byte text and names.
        users("<UserInfo><UserID>  5  </UserID><UserName>R&amp;D &lt;x&gt; &quot;q&quot; "
              "&apos;a&apos; a>b</UserName><UserLoginName>\xE3\x81\x82\xE3\x81\x84</UserLoginName>"
              "<\xE5\x90\x8D>v</\xE5\x90\x8D></UserInfo>"),
        // Missing, empty, unknown and repeated fields; text in entries and the list.
        users("<UserInfo><UserID/><Other>x</Other><UserName></UserName><UserName>  </UserName>"
              "</UserInfo>"),
        users(
            "<UserInfo><UserID>1</UserID><UserID/><UserID>2</UserID><userid>3</userid></UserInfo>"),
        users("lead<UserInfo>text<UserID>1</UserID>mid</UserInfo>tail<UserInfo/><Odd a='1'>"
              "<x>y</x></Odd><UserCount/>"),
        users("<UserInfo><UserI>1</UserI><UserNam>a</UserNam><UserNameKanaX>k</UserNameKanaX>"
              "<UserNameK>n</UserNameK><UserName>b</UserName></UserInfo>"),
        // Counts: empty, out of range, signed, past what the list holds.
        users("<UserCount>  </UserCount>"),
        users("<UserCount>99999999999</UserCount><UserCount>-3</UserCount><UserCount>12abc</"
              "UserCount>"),
        users("<UserCount>200000</UserCount>" + std::string(kUser)),
        // Long names and texts, across the scanner's sixteen-byte blocks.
        users("<UserInfo><UserName>" + std::string(100, 'x') + "</UserName><" + long_name + ">v</" +
              long_name + "><p:" + long_name + ":UserID>9</p:" + long_name +
              ":UserID>"
              "<UserID attr = \"a &amp; b\"\n\tother='x'>4</UserID ></UserInfo>"),
        users(std::string(kUser) + "<UserInfo><UserID>x</UserID></UserInfo>"),
        // Documents: fax records, box attributes in every form, numbers.
        documents("<FaxDocInfo><DocumentName>f</DocumentName><FaxNumber>012</FaxNumber><FaxName>"
                  "Office</FaxName><IFaxInfo>i</IFaxInfo><PageCount>x</PageCount></FaxDocInfo>"
                  "<UserDocInfo><Color>grayscale</Color></UserDocInfo><UnknownDocInfo/>"),
        documents("<BoxBaseInfo BoxKind='fax_box' BoxNumber='3'><x>y</x></BoxBaseInfo>"),
        documents("<BoxBaseInfo BoxKind='fax_polling_box'/>"),
        documents("<BoxBaseInfo BoxNumber='3'/>"),
        documents("<BoxBaseInfo BoxKind='all' BoxNumber='3'/>"),
        documents("<BoxBaseInfo BoxNumber=\"&lt;9&gt;\" BoxKind=\"user_box\" BoxKind='fax_box'/>"),
        documents("<DocumentCount>4</DocumentCount><DocumentCount>5</DocumentCount>text"),
        documents(""),
        // Boxes: entries read as the list's own children, wherever they are.
        boxes("<BoxBaseInfo BoxKind='user_box' BoxNumber='1'/><BoxDetails/>" + std::string(kBox)),
        boxes("<BoxListInfo>t<BoxListInfo><BoxDetails><BoxName>in</BoxName></BoxDetails>"
              "</BoxListInfo><BoxBaseInfo BoxKind='fax_box' BoxNumber='2'/><UserBoxCount>4"
              "</UserBoxCount><Other><BoxListInfo/></Other></BoxListInfo><BoxListInfo/>"),
        boxes("<BoxListInfo><BoxDetails><SecurityOption>public</SecurityOption><BoxName/>"
              "</BoxDetails></BoxListInfo>"),
    };
}

// What the one-pass reader leaves to the tree reader.
std::vector<Case> left_cases() {
    std::string nested;
    for (int i = 0; i < 300; ++i) nested += "<d>";
    for (int i = 0; i < 300; ++i) nested += "</d>";
    return {
        users(std::string("<!-- a comment -->") + kUser),
        users("<UserInfo><UserName><![CDATA[<x>]]></UserName></UserInfo>"),
        users("<UserInfo><UserName>&#x3042;</UserName></UserInfo>"),
        users("<UserInfo><UserName>&nbsp;</UserName></UserInfo>"),
        users("<UserInfo><UserName>a & b</UserName></UserInfo>"),
        users("<UserInfo><UserName>a\r\nb</UserName></UserInfo>"),
        users("<UserInfo><UserName>\r\nb</UserName></UserInfo>"),
        users(std::string("<UserInfo><UserName>a\0b</UserName></UserInfo>", 44)),
        users("<UserInfo><UserName>a<b>c</b></UserName></UserInfo>"),
        users("<UserInfo><UserName><v>9</v></UserName></UserInfo>"),
        users("<UserCount>1<x/></UserCount>"),
        users("<UserInfo><?pi x?></UserInfo>"),
        // Texts in pieces and references are the tree's.
        users("<UserInfo><UserName>Ad<!-- c -->min</UserName></UserInfo>"),
        users("<UserInfo href='#u'/>"),
        users("<UserInfo><UserName href='#n'/></UserInfo>"),
        {SERVICE_ID_USER_GET_LIST,
         in_envelope("<USER_INFO_LIST href='#l'/></m:Response><multiRef id='l'>" +
                     std::string(kUser) + "</multiRef><m:Response>")},
        documents("<BoxBaseInfo href='#b'/>"),
        boxes("<BoxListInfo href='#b'/>"),
        users("<UserInfo a='x\ty'/>"),
        users("<UserInfo a='x<y'/>"),
        users("<UserInfo a=x/>"),
        users("<UserInfo a='1'b='2'/>"),
        users("<UserInfo></Userinfo>"),
        users("<UserInfo></UserInfoX>"),
        users(nested),
        {SERVICE_ID_USER_GET_LIST, "<!DOCTYPE x>" + users(kUser).answer},
        {SERVICE_ID_USER_GET_LIST,
         "<?xml version='1.0' encoding='ISO-8859-1'?>" + users(kUser).answer},
        // A NUL in the declaration, where the parser's text would end.
        {SERVICE_ID_USER_GET_LIST,
         std::string("<?xml version='1.0'\0?>", 22) + users(kUser).answer},
        {SERVICE_ID_USER_GET_LIST,
         std::string("<?xml version='1.0' encoding='utf-8'\0 ?>", 40) + users(kUser).answer},
        {SERVICE_ID_USER_GET_LIST,
         std::string("<?xml \0version='1.0'?>", 22) + users(kUser).answer},
        {SERVICE_ID_USER_GET_LIST, users(kUser).answer + "<second/>"},
        {SERVICE_ID_USER_GET_LIST, users(kUser).answer + "trailing"},
        {SERVICE_ID_USER_GET_LIST, users(kUser).answer.substr(0, 200)},
        {SERVICE_ID_USER_GET_LIST, "junk" + users(kUser).answer},
        // A fault, no list, no Body, another root: the tree reader's errors.
        {SERVICE_ID_USER_GET_LIST,
         in_envelope("</m:Response><SOAP-ENV:Fault><faultcode>c</faultcode></SOAP-ENV:Fault>"
                     "<m:Response>")},
        {SERVICE_ID_USER_GET_LIST, in_envelope("<DOC_INFO_LIST/>")},
        {SERVICE_ID_USER_GET_LIST, "<Envelope><Header/></Envelope>"},
        {SERVICE_ID_USER_GET_LIST, "<Other><Body><USER_INFO_LIST/></Body></Other>"},
        {SERVICE_ID_USER_GET_LIST, ""},
        // More lines than are held: each empty entry asks for four.
        users([] {
            std::string entries;
            for (int i = 0; i < 300; ++i) entries += "<UserInfo/>";
            return entries;
        }()),
        // Services whose answers are small stay with the tree reader.
        {SERVICE_ID_DOC_GET_INFO, in_envelope("<DOC_INFO/>")},
    };
}

// The one-pass reader takes each answer devices send, and gives the tree
// reader's result and lines.
TEST(ListAnswerReader, TakesWhatDevicesSendWithTheTreeReadersResultAndLines) {
    for (const Case& c : taken_cases()) {
        SCOPED_TRACE(c.answer);
        const testing::TreeReading tree = testing::read_by_tree(c.service, c.answer);
        const Reading one_pass = by_one_pass(c.service, c.answer);
        ASSERT_TRUE(one_pass.taken);
        EXPECT_EQ(one_pass.result, tree.result);
        EXPECT_EQ(one_pass.lines, tree.lines);
    }
}

// What the one-pass reader does not take, it leaves whole to the tree
// reader: no result and not a line of its own.
TEST(ListAnswerReader, LeavesTheRestToTheTreeReaderWithoutALine) {
    for (const Case& c : left_cases()) {
        SCOPED_TRACE(c.answer);
        const Reading one_pass = by_one_pass(c.service, c.answer);
        EXPECT_FALSE(one_pass.taken);
        EXPECT_TRUE(one_pass.lines.empty());
    }
}

// A list of every size the scanner's blocks meet, cut at every length: each
// cut is refused (the document never ends), the whole is taken.
TEST(ListAnswerReader, EveryCutOfAnAnswerIsLeftAndTheWholeIsTaken) {
    const Case whole = users(std::string("<UserCount>2</UserCount>") + kUser + kUser);
    const RequestInfo request(SERVICE_ID_USER_GET_LIST, 1, "127.0.0.1");
    for (std::size_t size = 0; size < whole.answer.size(); ++size) {
        // Its own copy, so that a read past the cut shows under the sanitizer.
        const std::unique_ptr<char[]> cut(new char[size]);
        whole.answer.copy(cut.get(), size);
        EXPECT_EQ(ListAnswerReader::read(request, cut.get(), size), nullptr) << size;
    }
    const std::unique_ptr<ResultInfo> result =
        ListAnswerReader::read(request, whole.answer.data(), whole.answer.size());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(static_cast<ResultInfo_UserList&>(*result).get_list().size(), 2u);
}

// The answer read while it arrives gives what the one-pass reader gives for
// the whole answer, however it is cut: byte by byte, in pieces, or copied to
// a new buffer at each piece.
TEST(ListAnswerFeed, GivesTheOnePassReadingHoweverTheAnswerArrives) {
    std::vector<Case> cases = taken_cases();
    for (const Case& c : left_cases()) cases.push_back(c);
    struct Cut {
        std::size_t piece;
        bool new_buffer;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const Reading whole = by_one_pass(c.service, c.answer);
        for (const Cut cut : {Cut{1, false}, Cut{7, false}, Cut{100, false}, Cut{5, true}}) {
            SCOPED_TRACE(cut.piece);
            LogCapture log;
            const RequestInfo request(c.service, 1, "127.0.0.1");
            ListAnswerFeed feed(request, 0);
            std::string buffer;
            buffer.reserve(c.answer.size());
            std::string moved;
            for (std::size_t at = 0; at < c.answer.size(); at += cut.piece) {
                buffer.append(c.answer, at, cut.piece);
                if (cut.new_buffer) {
                    moved = std::string(buffer.data(), buffer.size());
                    feed.grown(moved.data(), moved.size());
                } else {
                    feed.grown(buffer.data(), buffer.size());
                }
            }
            const std::unique_ptr<ResultInfo> result = feed.finish(buffer.data(), buffer.size());
            ASSERT_EQ(result != nullptr, whole.taken);
            if (result) {
                EXPECT_EQ(describe(*result), whole.result);
            }
            EXPECT_EQ(log.messages(), whole.lines);
        }
    }
}

// A device that sends a long record a byte at a time: each byte costs the
// reading a few looks, not one per byte that follows it (read again from the
// record's start at each byte, this would take hours).
TEST(ListAnswerFeed, ARecordThatComesAByteAtATimeIsReadInLinearTime) {
    std::string fields;
    for (int i = 0; i < 20000; ++i)
        fields += "<F" + std::to_string(i) + ">v</F" + std::to_string(i) + ">";
    const Case c = users("<UserInfo>" + fields + "<UserID>7</UserID></UserInfo>");
    const RequestInfo request(c.service, 1, "127.0.0.1");
    ListAnswerFeed feed(request, 0);
    std::string buffer;
    buffer.reserve(c.answer.size());
    for (const char byte : c.answer) {
        buffer += byte;
        feed.grown(buffer.data(), buffer.size());
    }
    const std::unique_ptr<ResultInfo> result = feed.finish(buffer.data(), buffer.size());
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(static_cast<ResultInfo_UserList&>(*result).get_info_at(0).get_user_id(), "7");
}

}  // namespace
}  // namespace tarnwick
