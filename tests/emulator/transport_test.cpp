// The emulator's transport: answer and fault shapes, recording, waiting and
// misbehaviour, checked with bare HTTP requests.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "mfpemu/emulator.h"
#include "soap_post.h"

namespace {

using namespace std::chrono_literals;
using mfpemu::Emulator;
using mfpemu::Misbehaviour;
using mfpemu_test::call;
using mfpemu_test::envelope;
using mfpemu_test::p;
using mfpemu_test::post;

// Parameters only, without an envelope. They match the user alice with password pw that several
// tests add. Tests that add no such user still get 200 with them, because an emulator does not
// check the account until set_login_required(true).
const char* const kAccount = "<UserName>alice</UserName><UserPassword>pw</UserPassword>";

// The exact text before the Body's content. Together with kTail it lets a test compare a whole
// answer byte for byte, so a changed attribute order, prefix or blank in the emulator's envelope
// fails here, where an XPath check would let it pass.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
    "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Body>";
const std::string kTail = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

TEST(EmulatorTransport, AnswersGetUserListWithTheUserInfoList) {
    Emulator emu;
    // The fields are ID, login name, name, kana and password, in that order. The first four come
    // back in the answer and the password does not.
    emu.device().add_user({"7", "alice", "Alice & Co", "arisu", "pw"});
    emu.device().add_user({"8", "bob", "Bob", "", "x"});

    auto answer = call(emu.endpoint(), "getUserList", kAccount);

    EXPECT_EQ(answer.curl_code, CURLE_OK);
    EXPECT_EQ(answer.status, 200);
    // The whole text is compared to pin what a parser would hide: the ampersand goes out as an
    // entity, an empty kana as a self-closed element, and the users in the order they were added.
    EXPECT_EQ(answer.body,
              kHead +
                  "<m:getUserListResponse xmlns:m=\"urn:test:boxservice\"><USER_INFO_LIST>"
                  "<UserCount>2</UserCount>"
                  "<UserInfo><UserID>7</UserID><UserLoginName>alice</UserLoginName>"
                  "<UserName>Alice &amp; Co</UserName><UserNameKana>arisu</UserNameKana></UserInfo>"
                  "<UserInfo><UserID>8</UserID><UserLoginName>bob</UserLoginName>"
                  "<UserName>Bob</UserName><UserNameKana/></UserInfo>"
                  "</USER_INFO_LIST></m:getUserListResponse>" +
                  kTail);
}

TEST(EmulatorTransport, ReportedUserCountCanDisagreeWithTheList) {
    Emulator emu;
    emu.device().add_user({"1", "a", "A", "", ""});
    // Overrides only the number in UserCount. With one user added the answer says 3 but still
    // carries a single UserInfo, which gives clients an inconsistent list to cope with.
    emu.device().set_reported_user_count(3);
    auto answer = call(emu.endpoint(), "getUserList", kAccount);
    EXPECT_EQ(answer.at("//USER_INFO_LIST/UserCount"), "3");
    EXPECT_EQ(answer.count("//USER_INFO_LIST/UserInfo"), 1u);
}

// A method the emulator does not know is answered with HTTP 500 and a client fault. The same
// message stands twice, as the standard faultstring and as errormsg in the device's own detail
// block.
TEST(EmulatorTransport, FaultCarriesCodeStringAndMfpDetail) {
    Emulator emu;
    auto answer = call(emu.endpoint(), "getPrinterStatus", kAccount);
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body,
              kHead +
                  "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode>"
                  "<faultstring>Unknown method [getPrinterStatus]</faultstring>"
                  "<detail><mfp><errorcode>2</errorcode>"
                  "<errormsg>Unknown method [getPrinterStatus]</errormsg></mfp></detail>"
                  "</SOAP-ENV:Fault>" +
                  kTail);
}

// Each row gets its own emulator, so a setting made by one setup cannot leak into the next. The
// rows also separate who is blamed: failed logins give a Server fault, the broken or incomplete
// requests a Client fault, and the SOAP 1.2 envelope a VersionMismatch.
TEST(EmulatorTransport, RefusesBadRequestsWithTheirOwnFaults) {
    struct Case {
        const char* name;
        // Rows that need no special device state pass nullptr, which makes an empty std::function.
        // Calling that would throw, hence the test before the call in the loop.
        std::function<void(mfpemu::Device&)> setup;
        std::string body;
        const char* faultcode;
        int errorcode;
    };
    const std::string soap11 = "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"";
    // The rows with a hand-written body bypass envelope(), which would build a proper request. The
    // missing parameter is BoxKind: getBoxList is sent with the account alone, while the tests
    // that expect a list add BoxKind.
    const Case cases[] = {
        {"login required, wrong password", [](mfpemu::Device& d) { d.set_login_required(true); },
         envelope("getUserList", "<UserName>alice</UserName><UserPassword>no</UserPassword>"),
         "SOAP-ENV:Server", mfpemu::kAuthenticationFailed},
        {"login required, no account", [](mfpemu::Device& d) { d.set_login_required(true); },
         envelope("getUserList", ""), "SOAP-ENV:Server", mfpemu::kAuthenticationFailed},
        {"namespace differs", [](mfpemu::Device& d) { d.set_soap_namespace("urn:device"); },
         envelope("getUserList", kAccount, "urn:other"), "SOAP-ENV:Client",
         mfpemu::kWrongNamespace},
        {"not XML", nullptr, "hello", "SOAP-ENV:Client", mfpemu::kBadRequest},
        {"envelope without Body", nullptr, "<SOAP-ENV:Envelope " + soap11 + "/>", "SOAP-ENV:Client",
         mfpemu::kBadRequest},
        {"empty Body", nullptr,
         "<SOAP-ENV:Envelope " + soap11 + "><SOAP-ENV:Body/></SOAP-ENV:Envelope>",
         "SOAP-ENV:Client", mfpemu::kBadRequest},
        {"SOAP 1.2 envelope", nullptr,
         "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body>"
         "<m:getUserList xmlns:m=\"urn:x\"/></e:Body></e:Envelope>",
         "SOAP-ENV:VersionMismatch", mfpemu::kBadRequest},
        {"missing parameter", nullptr, envelope("getBoxList", kAccount), "SOAP-ENV:Client",
         mfpemu::kInvalidParameter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Emulator emu;
        // The account exists in every row, so the row with the password "no" fails on the password
        // and not on an unknown login name.
        emu.device().add_user({"1", "alice", "Alice", "", "pw"});
        if (c.setup) c.setup(emu.device());
        auto answer = post(emu.endpoint(), c.body);
        EXPECT_EQ(answer.status, 500);
        EXPECT_EQ(answer.at("//SOAP-ENV:Fault/faultcode"), c.faultcode);
        EXPECT_EQ(answer.at("//SOAP-ENV:Fault/detail/mfp/errorcode"), std::to_string(c.errorcode));
        EXPECT_EQ(answer.at("//SOAP-ENV:Fault/faultstring"),
                  answer.at("//SOAP-ENV:Fault/detail/mfp/errormsg"));
        // Two empty texts would also pass the comparison above, so this makes sure that there is a
        // message at all.
        EXPECT_NE(answer.at("//SOAP-ENV:Fault/faultstring"), "");
    }
}

// The counterpart of the login rows above: with the same setting, the right name and password get
// through, so those refusals come from the credentials and not from the setting alone.
TEST(EmulatorTransport, LoginRequiredAcceptsAKnownAccount) {
    Emulator emu;
    emu.device().add_user({"1", "alice", "Alice", "", "pw"});
    emu.device().set_login_required(true);
    EXPECT_EQ(call(emu.endpoint(), "getUserList", kAccount).status, 200);
}

TEST(EmulatorTransport, RecordsEveryRequestAsReceived) {
    Emulator emu;
    // Chosen to catch a recorder that tidies its input: an escaped character, a value made only of
    // blanks, an empty element, and a nested list whose second entry alone has an attribute.
    const std::string params =
        "<UserName>alice</UserName><UserPassword>a&lt;b</UserPassword>"
        "<BoxKind>user_box</BoxKind><BoxNumber>  </BoxNumber><BoxPassword/>"
        "<RemoveDocList><DocumentInfo><DocumentName>one</DocumentName></DocumentInfo>"
        "<DocumentInfo kind=\"x\"><DocumentName>two</DocumentName></DocumentInfo></RemoveDocList>";
    post(emu.endpoint(), envelope("removeDoc", params, "urn:ns:1"), "\"removeDoc\"");

    // Requests are numbered from 1. The result is empty when the time runs out, so it is asserted
    // before it is dereferenced.
    auto rec = emu.wait_for_request(1, 5s);
    ASSERT_TRUE(rec);
    EXPECT_TRUE(rec->parsed) << rec->parse_error;
    EXPECT_EQ(rec->path, "/SOAP/BoxService");
    EXPECT_TRUE(rec->has_soap_action);
    // The quotes belong to the header value as it was sent and are kept in the record.
    EXPECT_EQ(rec->soap_action, "\"removeDoc\"");
    EXPECT_EQ(rec->content_type, "text/xml; charset=utf-8");
    EXPECT_EQ(rec->method, "removeDoc");
    EXPECT_EQ(rec->method_qualified, "m:removeDoc");
    EXPECT_EQ(rec->method_namespace, "urn:ns:1");
    EXPECT_EQ(rec->envelope_namespace, "http://schemas.xmlsoap.org/soap/envelope/");
    // The raw text is kept beside the parsed parameters, so a test can look at markup that parsing
    // would lose.
    EXPECT_NE(rec->body.find("<RemoveDocList>"), std::string::npos);
    // Only the top-level parameters are listed, in the order sent. DocumentInfo and DocumentName
    // are reached through the children of RemoveDocList.
    EXPECT_EQ(rec->param_names(),
              (std::vector<std::string>{"UserName", "UserPassword", "BoxKind", "BoxNumber",
                                        "BoxPassword", "RemoveDocList"}));
    // Values are recorded with entities decoded, so a&lt;b reads as a<b, but blanks are not
    // trimmed, as the two spaces of BoxNumber show.
    EXPECT_EQ(rec->value("UserPassword"), "a<b");
    EXPECT_EQ(rec->value("BoxNumber"), "  ");
    EXPECT_EQ(rec->value("BoxPassword"), "");
    EXPECT_TRUE(rec->param("UserName")->attributes.empty());
    const mfpemu::Param* list = rec->param("RemoveDocList");
    ASSERT_NE(list, nullptr);
    // An element that holds only other elements has an empty value; its content is in children.
    EXPECT_EQ(list->value, "");
    // This has to stop the test on a mismatch, because the lines below index into the vector.
    ASSERT_EQ(list->children.size(), 2u);
    EXPECT_EQ(list->children[0].name, "DocumentInfo");
    ASSERT_EQ(list->children[1].children.size(), 1u);
    EXPECT_EQ(list->children[1].children[0].name, "DocumentName");
    EXPECT_EQ(list->children[1].children[0].value, "two");
    ASSERT_EQ(list->children[1].attributes.size(), 1u);
    EXPECT_EQ(list->children[1].attributes[0], (std::pair<std::string, std::string>{"kind", "x"}));
}

// A request that cannot be parsed still counts and can be waited for. Its record has parsed false,
// a reason in parse_error and the body untouched.
TEST(EmulatorTransport, RecordsUnparsableRequestsToo) {
    Emulator emu;
    post(emu.endpoint(), "not xml at all");
    auto rec = emu.wait_for_request(1, 5s);
    ASSERT_TRUE(rec);
    EXPECT_FALSE(rec->parsed);
    EXPECT_NE(rec->parse_error, "");
    EXPECT_EQ(rec->body, "not xml at all");
}

TEST(EmulatorTransport, WaitForTheNthRequestTimesOutUntilItCame) {
    Emulator emu;
    call(emu.endpoint(), "getUserList", kAccount);
    // Only one request has come, so the wait for the second runs out after 20 ms and gives
    // nothing. The same wait succeeds once getBoxList has been sent.
    EXPECT_FALSE(emu.wait_for_request(2, 20ms));
    call(emu.endpoint(), "getBoxList", p("BoxKind", "all") + kAccount);
    auto second = emu.wait_for_request(2, 5s);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->method, "getBoxList");
    EXPECT_EQ(emu.request_count(), 2u);
    EXPECT_EQ(emu.answered_count(), 2u);
    // Clearing the recorder also sets the count back, so request_count() tells the requests since
    // the last clear.
    emu.recorder().clear();
    EXPECT_EQ(emu.request_count(), 0u);
}

// Tells whether the text is well-formed XML, not whether it is SOAP. The parse result converts to
// true only when pugixml parsed without an error.
bool is_xml(const std::string& body) {
    pugi::xml_document doc;
    return doc.load_string(body.c_str());
}

// Each row arms one misbehaviour, sends one getUserList and compares both what libcurl reports and
// the HTTP status. Both are needed: an answer dropped mid-body has status 200 and yet ends in
// CURLE_PARTIAL_FILE, and a timeout before any answer leaves status 0.
TEST(EmulatorTransport, MisbehavesAsArmed) {
    struct Case {
        const char* name;
        Misbehaviour m;
        int curl_code;
        long status;
        // Left null where the two codes already say everything about the outcome.
        std::function<void(const mfpemu_test::HttpAnswer&)> check;
        // Only the row with the one-hour delay shortens this, to 200 ms, so that the client gives
        // up quickly. Other rows leave it at 5 seconds, far above the 30 ms delay.
        long client_timeout_ms = 5000;
    };
    // Declared before the table because a row's check captures it by reference. It has no detail
    // element, unlike the faults the emulator builds itself.
    const std::string raw_fault = kHead +
                                  "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                                  "<faultstring>x</faultstring></SOAP-ENV:Fault>" +
                                  kTail;
    const Case cases[] = {
        {"delay, then the answer", Misbehaviour::delayed(30ms), CURLE_OK, 200,
         [](auto& a) { EXPECT_EQ(a.at("//USER_INFO_LIST/UserCount"), "1"); }},
        {"delay past the client's limit", Misbehaviour::delayed(1h), CURLE_OPERATION_TIMEDOUT, 0,
         nullptr, 200},
        {"503", Misbehaviour::unavailable(), CURLE_OK, 503, nullptr},
        {"empty body", Misbehaviour::empty_body(), CURLE_OK, 200,
         [](auto& a) { EXPECT_EQ(a.body, ""); }},
        {"malformed XML", Misbehaviour::malformed_xml(), CURLE_OK, 200,
         [](auto& a) {
             // The text must be broken but still recognisable as an envelope, so that a client
             // meets damaged SOAP and not just unrelated content.
             EXPECT_FALSE(is_xml(a.body));
             EXPECT_NE(a.body.find("Envelope"), std::string::npos);
         }},
        {"envelope without Body", Misbehaviour::no_body(), CURLE_OK, 200,
         [](auto& a) {
             // Well-formed on purpose: parsing succeeds, and a client can notice the problem only
             // by looking for the Body.
             EXPECT_TRUE(is_xml(a.body));
             EXPECT_EQ(a.count("/SOAP-ENV:Envelope"), 1u);
             EXPECT_EQ(a.count("//SOAP-ENV:Body"), 0u);
         }},
        {"Body with another element", Misbehaviour::wrong_element("DOC_INFO"), CURLE_OK, 200,
         [](auto& a) {
             EXPECT_EQ(a.count("/SOAP-ENV:Envelope/SOAP-ENV:Body/DOC_INFO"), 1u);
             EXPECT_EQ(a.count("//USER_INFO_LIST"), 0u);
         }},
        {"raw fault without detail", Misbehaviour::raw(500, raw_fault), CURLE_OK, 500,
         [&](auto& a) { EXPECT_EQ(a.body, raw_fault); }},
        {"chunked", Misbehaviour::chunked(), CURLE_OK, 200,
         [](auto& a) {
             // The length is not announced, so the client learns the end from the last chunk. The
             // content must still read as the normal answer.
             EXPECT_FALSE(a.has_header("Content-Length"));
             EXPECT_EQ(a.header("Transfer-Encoding"), "chunked");
             EXPECT_EQ(a.at("//USER_INFO_LIST/UserCount"), "1");
         }},
        {"until close", Misbehaviour::until_close(), CURLE_OK, 200,
         [](auto& a) {
             // With neither header the end of the body is the close of the connection, so libcurl
             // reports success here and not a partial file.
             EXPECT_FALSE(a.has_header("Content-Length"));
             EXPECT_FALSE(a.has_header("Transfer-Encoding"));
             EXPECT_EQ(a.at("//USER_INFO_LIST/UserCount"), "1");
         }},
        {"drop mid-body", Misbehaviour::drop_mid_body(40), CURLE_PARTIAL_FILE, 200,
         [](auto& a) { EXPECT_EQ(a.body.size(), 40u); }},
        {"drop mid-body, default half", Misbehaviour::drop_mid_body(), CURLE_PARTIAL_FILE, 200,
         [](auto& a) {
             // Without an argument the cut depends on the size of the answer. The checks therefore
             // ask only for a sizeable part that is no longer complete XML.
             EXPECT_GT(a.body.size(), 100u);
             EXPECT_FALSE(is_xml(a.body));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Emulator emu;
        emu.device().add_user({"1", "alice", "Alice", "", "pw"});
        emu.arm(c.m);
        auto answer = post(emu.endpoint(), envelope("getUserList", kAccount), "getUserList",
                           c.client_timeout_ms);
        EXPECT_EQ(answer.curl_code, c.curl_code);
        EXPECT_EQ(answer.status, c.status);
        if (c.check) c.check(answer);
        // The armed entry is used up by this one request, even in the row where the client gave up
        // before an answer came.
        EXPECT_EQ(emu.misbehaviours().pending(), 0);
        // Only the armed request is spoilt.
        EXPECT_EQ(call(emu.endpoint(), "getUserList", kAccount).status, 200);
    }
}

// Shows on which side of the device's work a misbehaviour strikes. The 503 comes instead of the
// work, so box 1 is not created; the drop spoils only the sending of a finished answer, so box 2
// exists although its client saw a failure.
TEST(EmulatorTransport, RequestsThatMisbehaveBeforeAnsweringAreNotPerformed) {
    Emulator emu;
    emu.arm(Misbehaviour::unavailable());
    emu.arm(Misbehaviour::drop_mid_body());
    const std::string create = std::string(kAccount) +
                               "<BoxKind>user_box</BoxKind><BoxName>n</BoxName><BoxNameKana/>"
                               "<BoxNumber>NUM</BoxNumber><BoxOwnerID/>"
                               "<SecurityOption>public</SecurityOption><BoxPassword/>"
                               "<AutoDelete>0</AutoDelete><DiskQuota>0</DiskQuota>";
    // Works on a copy, so the template keeps its placeholder for the next call. The search is
    // case-sensitive and passes over the tag BoxNumber, stopping at the NUM between the tags.
    auto with_number = [&](const char* n) {
        std::string s = create;
        return s.replace(s.find("NUM"), 3, n);
    };
    EXPECT_EQ(call(emu.endpoint(), "createBox", with_number("1")).status, 503);
    EXPECT_EQ(call(emu.endpoint(), "createBox", with_number("2")).curl_code, CURLE_PARTIAL_FILE);
    EXPECT_FALSE(emu.device().box(mfpemu::BoxKind::User, "1"));
    EXPECT_TRUE(emu.device().box(mfpemu::BoxKind::User, "2"));
}

TEST(EmulatorTransport, ArmedMisbehavioursApplyInOrderToMatchingMethods) {
    Emulator emu;
    // The second argument is the number of requests to spoil: the first two getBoxList calls below
    // get 503 and the third is served normally.
    emu.arm(Misbehaviour::unavailable().only_for("getBoxList"), 2);
    emu.arm(Misbehaviour::empty_body());
    auto box_list = [&] {
        return call(emu.endpoint(), "getBoxList", p("BoxKind", "all") + kAccount);
    };
    auto users = [&] { return call(emu.endpoint(), "getUserList", kAccount); };

    // getUserList skips the entry for getBoxList and meets the next one.
    auto first = users();
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, "");
    // The empty-body entry was spent by the first call, and the entry for getBoxList still does
    // not apply, so this is a normal answer from a device without users.
    EXPECT_EQ(users().at("//USER_INFO_LIST/UserCount"), "0");
    EXPECT_EQ(box_list().status, 503);
    EXPECT_EQ(box_list().status, 503);
    EXPECT_EQ(box_list().status, 200);
}

TEST(EmulatorTransport, StopEndsAPendingDelay) {
    // Held by pointer so that the test can destroy the emulator while a request is still waiting
    // in it.
    auto emu = std::make_unique<Emulator>();
    emu->arm(Misbehaviour::delayed(1h));
    mfpemu_test::HttpAnswer answer;
    // The endpoint is copied into the thread because the emulator goes away while the client is
    // still waiting. The client's limit of 60 seconds keeps it from giving up first, which would
    // hide the 503.
    std::thread client([&, endpoint = emu->endpoint()] {
        answer = post(endpoint, envelope("getUserList", kAccount), "getUserList", 60000);
    });
    // Makes sure the request has arrived before the emulator is destroyed; otherwise the client
    // might find nobody listening. It also shows that a request is recorded before its delay ends.
    ASSERT_TRUE(emu->wait_for_request(1, 10s));
    emu.reset();  // returns only once the delayed handler has given up
    client.join();
    // The interrupted request still gets a proper HTTP answer, not a broken connection. Reading
    // answer is sound only after the join above.
    EXPECT_EQ(answer.status, 503);
}

TEST(EmulatorTransport, ServesClientsInParallelWhileTheTestSeedsAndReads) {
    Emulator emu;
    const int kClients = 4, kEach = 10;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            for (int i = 0; i < kEach; ++i) {
                // Gives each request its own box number from 1 to 40, for example 1 + 2 * 10 + 3 =
                // 24 for client 2 and step 3. A repeated number would make the final count of
                // boxes fall short.
                std::string no = std::to_string(1 + c * kEach + i);
                auto a = call(emu.endpoint(), "createBox",
                              std::string(kAccount) + p("BoxKind", "user_box") + p("BoxName", "") +
                                  p("BoxNameKana", "") + p("BoxNumber", no) + p("BoxOwnerID", "") +
                                  p("SecurityOption", "public") + p("BoxPassword", "") +
                                  p("AutoDelete", "0") + p("DiskQuota", "0"));
                EXPECT_EQ(a.status, 200) << a.body;
            }
        });
    }
    // Runs while the clients are creating boxes. The values read are thrown away; what matters is
    // that seeding and reading overlap with the requests being served.
    for (int i = 0; i < kClients * kEach; ++i) {
        emu.device().add_user({std::to_string(i), "u", "", "", ""});
        emu.device().boxes();
        emu.requests();
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(emu.device().boxes().size(), static_cast<std::size_t>(kClients * kEach));
    EXPECT_EQ(emu.request_count(), static_cast<std::size_t>(kClients * kEach));
}

// The address must be a loopback address in numbers: the wildcard is refused, and so is the name
// localhost, although it usually stands for the same machine.
TEST(EmulatorTransport, RefusesAnAddressOutsideLoopback) {
    EXPECT_THROW(Emulator(mfpemu::EmulatorOptions{"0.0.0.0", 0}), std::runtime_error);
    EXPECT_THROW(Emulator(mfpemu::EmulatorOptions{"localhost", 0}), std::runtime_error);
}

// Each emulator has a port, a device and a record of its own, so one request to each leaves both
// counts at 1.
TEST(EmulatorTransport, ManyEmulatorsRunAtOnce) {
    Emulator a, b;
    EXPECT_NE(a.port(), b.port());
    EXPECT_EQ(a.address(), "127.0.0.1:" + std::to_string(a.port()));
    EXPECT_EQ(b.endpoint(), "http://127.0.0.1:" + std::to_string(b.port()) + "/SOAP/BoxService");
    EXPECT_EQ(call(a.endpoint(), "getUserList", kAccount).status, 200);
    EXPECT_EQ(call(b.endpoint(), "getUserList", kAccount).status, 200);
    EXPECT_EQ(a.request_count(), 1u);
    EXPECT_EQ(b.request_count(), 1u);
}

}  // namespace
