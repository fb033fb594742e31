/*
 * Checks a named parameter that holds either a value or child parameters, and how it is turned
 * into XML. One write_xml() call has two outputs, the element text in the writer and ">>> SEND"
 * lines in the log, and most checks here compare the two. They differ on purpose: the XML is
 * escaped and carries the real value, while the log shows plain text and masks passwords. The last
 * test writes a request's parameters inside an enclosing method element.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xml_writer.h"
#include "request/log_lines.h"
#include "support/log_capture.h"
#include "tarnwick/request.h"

namespace tarnwick {
namespace {

using testing::LogCapture;

using Lines = std::vector<std::string>;

TEST(SoapParam, ConstructionAndChildren) {
    const SoapParam none;
    EXPECT_EQ(none.get_name(), "");
    EXPECT_EQ(none.get_value(), "");
    EXPECT_EQ(none.get_type(), VT_EMPTY);
    EXPECT_FALSE(none.has_children());

    EXPECT_EQ(SoapParam("N", -5, VT_I4).get_value(), "-5");
    // The largest 32-bit unsigned value would come out as -1 if it passed through the signed path.
    EXPECT_EQ(SoapParam("N", 4294967295u, VT_UI4).get_value(), "4294967295");
    // The cast picks the string overload for a null pointer; a null value then reads as empty
    // text.
    EXPECT_EQ(SoapParam("N", static_cast<const char*>(nullptr), VT_BSTR).get_value(), "");

    SoapParam parent("Parent");
    EXPECT_TRUE(parent.add_child("A", "a", VT_BSTR));
    EXPECT_TRUE(parent.add_child("B", -1, VT_I4));
    EXPECT_TRUE(parent.add_child("C", 7u, VT_UI4));
    // An empty name is accepted here, while a null name, or a ready-made parameter whose name is
    // empty, is refused. That leaves A, B, C, the unnamed one and D, five children in all.
    EXPECT_TRUE(parent.add_child("", "empty name", VT_BSTR));
    EXPECT_FALSE(parent.add_child(nullptr, "x", VT_BSTR));
    EXPECT_FALSE(parent.add_child(nullptr, 1, VT_I4));
    EXPECT_FALSE(parent.add_child(nullptr, 1u, VT_UI4));
    EXPECT_FALSE(parent.add_child(SoapParam("", "x", VT_BSTR)));
    SoapParam grand("D");
    grand.add_child("E", "e", VT_BSTR);
    EXPECT_TRUE(parent.add_child(grand));

    ASSERT_EQ(parent.get_array().size(), 5u);
    const char* names[] = {"A", "B", "C", "", "D"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(parent.get_array()[i].get_name(), names[i]);
    }
    // Copies are deep.
    SoapParam copy = parent;
    // add_child() took its own copy of grand, so F does not appear under parent, whose D keeps the
    // single child E. Likewise G reaches copy alone, giving it 6 children against 5.
    grand.add_child("F", "f", VT_BSTR);
    copy.add_child("G", "g", VT_BSTR);
    EXPECT_EQ(parent.get_array().size(), 5u);
    EXPECT_EQ(parent.get_array()[4].get_array().size(), 1u);
    EXPECT_EQ(copy.get_array().size(), 6u);
}

struct Written {
    std::string xml;
    Lines log;
};

Written write(const SoapParam& param, Log::LOG_LEVEL level) {
    LogCapture log;
    LogManager::log().set_level(level);
    XmlWriter w;
    param.write_xml(w);
    // The level belongs to the shared log, so it is put back to FINE here; otherwise a case run at
    // WARN or FATAL would affect the ones after it.
    LogManager::log().set_level(Log::FINE);
    return {w.str(), leveled(log)};
}

TEST(SoapParamWrite, TextAndLogLines) {
    SoapParam leaf("BoxKind", "user_box", VT_BSTR);
    SoapParam empty("UserName", "", VT_BSTR);
    SoapParam container("DocList");
    container.add_child("DocID", 12u, VT_UI4);
    container.add_child("DocName", "a&b", VT_BSTR);
    SoapParam password("UserPassword", "s3cr<t", VT_BSTR);
    SoapParam flag("ChangePassword", "true", VT_BSTR);
    SoapParam nested("Box");
    nested.add_child("BoxPassword", "pw", VT_BSTR);
    SoapParam almost("PasswordHint", "visible", VT_BSTR);

    // The level cases show that opening and leaf lines are logged as INFO even at WARN or FATAL,
    // while a container's closing line is left out at WARN. The mask is four asterisks whatever
    // the value, so "pw" and "s3cr<t" look alike and no length leaks. It applies to children too,
    // and to the flag ChangePassword, but not to PasswordHint, where the word stands at the front.
    const struct {
        const char* what;
        const SoapParam& param;
        Log::LOG_LEVEL level;
        std::string xml;
        Lines log;
    } cases[] = {
        {"leaf",
         leaf,
         Log::FINE,
         "<BoxKind>user_box</BoxKind>",
         {"INFO |>>> SEND: <BoxKind>user_box</BoxKind>"}},
        {"empty leaf", empty, Log::FINE, "<UserName/>", {"INFO |>>> SEND: <UserName></UserName>"}},
        {"container",
         container,
         Log::FINE,
         "<DocList><DocID>12</DocID><DocName>a&amp;b</DocName></DocList>",
         {"INFO |>>> SEND: <DocList>", "INFO |>>> SEND: <DocID>12</DocID>",
          "INFO |>>> SEND: <DocName>a&b</DocName>", "INFO |>>> SEND: </DocList>"}},
        {"container above INFO",
         container,
         Log::WARN,
         "<DocList><DocID>12</DocID><DocName>a&amp;b</DocName></DocList>",
         {"INFO |>>> SEND: <DocList>", "INFO |>>> SEND: <DocID>12</DocID>",
          "INFO |>>> SEND: <DocName>a&b</DocName>"}},
        {"leaf above INFO",
         leaf,
         Log::FATAL,
         "<BoxKind>user_box</BoxKind>",
         {"INFO |>>> SEND: <BoxKind>user_box</BoxKind>"}},
        {"password",
         password,
         Log::FINE,
         "<UserPassword>s3cr&lt;t</UserPassword>",
         {"INFO |>>> SEND: <UserPassword>****</UserPassword>"}},
        {"password flag",
         flag,
         Log::FINE,
         "<ChangePassword>true</ChangePassword>",
         {"INFO |>>> SEND: <ChangePassword>****</ChangePassword>"}},
        {"password child",
         nested,
         Log::FINE,
         "<Box><BoxPassword>pw</BoxPassword></Box>",
         {"INFO |>>> SEND: <Box>", "INFO |>>> SEND: <BoxPassword>****</BoxPassword>",
          "INFO |>>> SEND: </Box>"}},
        {"name only begins with Password",
         almost,
         Log::FINE,
         "<PasswordHint>visible</PasswordHint>",
         {"INFO |>>> SEND: <PasswordHint>visible</PasswordHint>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Written got = write(c.param, c.level);
        EXPECT_EQ(got.xml, c.xml);
        EXPECT_EQ(got.log, c.log);
    }
}

TEST(SoapParamWrite, PasswordNeverReachesTheLog) {
    LogCapture log;
    XmlWriter w;
    SoapParam("OldBoxPassword", "hunter2", VT_BSTR).write_xml(w);
    // The value must really be sent; without this check the test would also pass if nothing were
    // written at all.
    EXPECT_NE(w.str().find("hunter2"), std::string::npos);
    EXPECT_EQ(log.text().find("hunter2"), std::string::npos) << log.text();
}

TEST(SoapParamWrite, InsideTheMethodElement) {
    LogCapture log;
    RequestInfo r(SERVICE_ID_BOX_GET_LIST, 1, "10.0.0.5");
    r.add_param("BoxKind", "user_box", VT_BSTR);
    r.add_param("UserName", "alice", VT_BSTR);
    XmlWriter w;
    w.start_element(r.get_soap_method(), "m", "urn:box");
    // The parameters land inside the element opened above, in the order they were added and
    // without its m prefix.
    for (int i = 0; i < r.get_param_count(); ++i) {
        r.get_param(i).write_xml(w);
    }
    w.end_element();
    EXPECT_EQ(w.str(),
              "<m:getBoxList xmlns:m=\"urn:box\"><BoxKind>user_box</BoxKind>"
              "<UserName>alice</UserName></m:getBoxList>");
}

}  // namespace
}  // namespace tarnwick
