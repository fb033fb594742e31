// The answer styles: each writes the same answer, read back here by hand
// (references followed, text pieces joined); the WSDL stays the literal one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "mfpemu/emulator.h"
#include "soap_post.h"

namespace {

using mfpemu::AnswerStyle;
using mfpemu_test::call;
using mfpemu_test::kAccount;
using mfpemu_test::p;

// Returns a pointer into the name itself, just past the first colon: "SOAP-ENV:Body" gives "Body",
// and a name without a colon comes back whole. The result lives no longer than the string passed
// in.
const char* local(const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

// The Body's elements with an id, by id.
std::map<std::string, pugi::xml_node> targets(pugi::xml_node body) {
    // Only direct children of the Body are collected, so a reference to a deeper element counts as
    // missing. With a repeated id the last element wins.
    std::map<std::string, pugi::xml_node> by_id;
    for (pugi::xml_node child : body.children()) {
        if (child.attribute("id")) by_id[child.attribute("id").value()] = child;
    }
    return by_id;
}

// An element as "name[attributes](content)" with references followed, text
// pieces joined, comments and typing left out: what a reader of any style
// takes from it.
std::string flat(pugi::xml_node node, const std::map<std::string, pugi::xml_node>& by_id,
                 int depth = 0) {
    // The name comes from the referring element, before content moves to the target. An encoded
    // target is called multiRef, which would never match the literal answer.
    std::string out = local(node.name());
    pugi::xml_node content = node;
    if (const pugi::xml_attribute href = node.attribute("href")) {
        // The + 1 skips the '#' of a local reference, so "#id0" looks up "id0".
        const auto found = by_id.find(href.value() + 1);
        // The depth limit ends a cycle of references. The "missing" text then makes the comparison
        // fail with the href in view, where the recursion would otherwise not end.
        if (found == by_id.end() || depth > 20) return out + "(missing " + href.value() + ")";
        content = found->second;
    }
    out += "[";
    // Attributes are read from the target, as the encoded style puts a record's own attributes
    // there. They are written in document order, so a style that reorders them counts as
    // different.
    for (const pugi::xml_attribute a : content.attributes()) {
        const std::string name = a.name();
        if (name == "id" || name == "href" || name.rfind("xmlns", 0) == 0 ||
            name.find(":type") != std::string::npos || name.find(":root") != std::string::npos)
            continue;
        out += name + "=" + a.value() + ";";
    }
    out += "](";
    for (pugi::xml_node child : content.children()) {
        // Pieces are appended with nothing between them: text "re" and CDATA "port" read as
        // "report". A comment node matches neither branch and vanishes.
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            out += child.value();
        } else if (child.type() == pugi::node_element) {
            out += flat(child, by_id, depth + 1);
        }
    }
    return out + ")";
}

std::string flat_answer(const mfpemu_test::HttpAnswer& answer) {
    // The document stays in a local because pugixml nodes are only handles into it, and both the
    // body and the target map hold such nodes until flat returns.
    const pugi::xml_document doc = answer.xml();
    const pugi::xml_node body = doc.document_element().child("SOAP-ENV:Body");
    // The answer proper is the Body's first child. Referenced records elsewhere in the Body are
    // reached only through the map.
    return flat(body.first_child(), targets(body));
}

struct Call {
    const char* method;
    std::string params;
};

// The last call asks for box 99, which the demo device answers with a fault, so the comparison
// covers a failing answer too.
std::vector<Call> calls() {
    const std::string user1 = p("BoxKind", "user_box") + p("BoxNumber", "1") + p("BoxPassword", "");
    return {
        {"getUserList", kAccount},
        {"getBoxList", kAccount + p("BoxKind", "all")},
        {"getBoxAttribute", kAccount + user1},
        {"getDocList", kAccount + user1},
        {"getDocAttribute", kAccount + user1 + p("DocumentName", "report")},
        {"getThumbnail", kAccount + user1 + p("DocumentName", "scan0001")},
        {"getBoxAttribute",
         kAccount + p("BoxKind", "user_box") + p("BoxNumber", "99") + p("BoxPassword", "")},
    };
}

TEST(AnswerStyle, EveryStyleWritesTheSameAnswer) {
    mfpemu::Emulator emu;
    mfpemu::seed_demo(emu.device());
    for (const Call& c : calls()) {
        SCOPED_TRACE(c.method + c.params);
        // Set anew for each call, because the inner loop leaves the device on Pieces.
        emu.device().set_answer_style(AnswerStyle::Literal);
        const auto literal = call(emu.endpoint(), c.method, c.params);
        const std::string plain = flat_answer(literal);
        // An answer without a readable Body flattens to just "[]()", 4 characters. The minimum
        // length keeps two such answers from passing as equal.
        ASSERT_GT(plain.size(), 40u) << literal.body;
        for (const AnswerStyle style : {AnswerStyle::Encoded, AnswerStyle::Pieces}) {
            SCOPED_TRACE(mfpemu::to_text(style));
            emu.device().set_answer_style(style);
            const auto answer = call(emu.endpoint(), c.method, c.params);
            EXPECT_EQ(answer.status, literal.status);
            // Pieces gives a fault another layout, with an extra detail entry and a namespace on
            // mfp, so there only the status is compared. An encoded fault must still flatten to
            // the same text.
            if (literal.status == 200 || style == AnswerStyle::Encoded) {
                EXPECT_EQ(flat_answer(answer), plain) << answer.body;
            }
        }
    }
}

TEST(AnswerStyle, EncodedSendsEachRecordAsAMultiRefAndTypesEveryElement) {
    mfpemu::Emulator emu;
    mfpemu::seed_demo(emu.device());
    emu.device().set_answer_style(AnswerStyle::Encoded);
    const auto answer = call(emu.endpoint(), "getUserList", kAccount);
    ASSERT_EQ(answer.status, 200) << answer.body;
    // The list and each of the three users is a multiRef, referred to once.
    EXPECT_EQ(answer.count("//*[local-name()='getUserListResponse']/USER_INFO_LIST[@href]"), 1u);
    EXPECT_EQ(answer.count("/*/*/multiRef[@id]"), 4u);
    EXPECT_EQ(answer.count("//UserInfo[@href]"), 3u);
    EXPECT_EQ(answer.count("//*[@href][*]"), 0u) << "a reference holds nothing";
    // Below a multiRef an element either refers elsewhere or carries its type; one with neither is
    // counted here.
    EXPECT_EQ(answer.count("//multiRef//*[not(@href) and not(@xsi:type)]"), 0u) << answer.body;
    EXPECT_EQ(answer.count("//multiRef[not(@xsi:type)]"), 0u);
    EXPECT_NE(answer.body.find("xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""),
              std::string::npos);
    // Box attributes go with their record.
    const auto boxes = call(emu.endpoint(), "getBoxList", kAccount + p("BoxKind", "all"));
    EXPECT_GT(boxes.count("//multiRef[@BoxKind='user_box']"), 0u) << boxes.body;
}

TEST(AnswerStyle, PiecesSplitsTextsAndFaultsTheWaySomeDevicesDo) {
    mfpemu::Emulator emu;
    mfpemu::seed_demo(emu.device());
    emu.device().set_answer_style(AnswerStyle::Pieces);
    const auto users = call(emu.endpoint(), "getUserList", kAccount);
    ASSERT_EQ(users.status, 200) << users.body;
    EXPECT_NE(users.body.find("<!--"), std::string::npos);
    EXPECT_NE(users.body.find("<![CDATA["), std::string::npos);
    // More than one child node means the login name really arrives split. The demo device has
    // three users, so all three must be.
    EXPECT_EQ(users.count("//UserLoginName[count(node()) > 1]"), 3u) << users.body;

    // A device fault: its mfp entry in a namespace of its own, after another.
    const auto fault =
        call(emu.endpoint(), "getDocList",
             kAccount + p("BoxKind", "user_box") + p("BoxNumber", "99") + p("BoxPassword", ""));
    EXPECT_EQ(fault.status, 500);
    // With trace as the first entry, a reader that takes detail's first child instead of searching
    // for mfp gets the wrong one.
    EXPECT_EQ(fault.count("//detail/*[1][local-name()='trace']"), 1u) << fault.body;
    EXPECT_EQ(fault.count("//detail/*[local-name()='mfp' and namespace-uri()!='']"), 1u);
    EXPECT_EQ(fault.count("//detail/mfp"), 0u);
    // A method the device does not serve: a fault without detail.
    const auto unknown = call(emu.endpoint(), "noSuchMethod", kAccount);
    EXPECT_EQ(unknown.status, 500);
    EXPECT_EQ(unknown.count("//detail"), 0u) << unknown.body;
    pugi::xml_document doc = unknown.xml();
    std::string text;
    // Joins the children's values, since the string may come in several nodes. Unlike flat, this
    // would also take in the text of a comment.
    for (pugi::xml_node n : doc.select_node("//faultstring").node().children()) text += n.value();
    EXPECT_EQ(text, "not served: noSuchMethod");
}

// A suite runs against another style by the environment alone; a reset
// keeps that style.
TEST(AnswerStyle, TheEnvironmentNamesTheStyleADeviceStartsWith) {
    const char* before = std::getenv("MFP_EMULATOR_ANSWER_STYLE");
    // Copied at once, because setenv may invalidate what getenv returned. After this the pointer
    // is only tested for null.
    const std::string kept = before != nullptr ? before : "";
    ::setenv("MFP_EMULATOR_ANSWER_STYLE", "pieces", 1);
    {
        mfpemu::Device device;
        EXPECT_EQ(device.answer_style(), AnswerStyle::Pieces);
        // Moves the device off its starting style first, so that the check after reset shows a
        // real change back.
        device.set_answer_style(AnswerStyle::Encoded);
        device.reset();
        EXPECT_EQ(device.answer_style(), AnswerStyle::Pieces);
    }
    ::setenv("MFP_EMULATOR_ANSWER_STYLE", "bogus", 1);
    EXPECT_EQ(mfpemu::Device().answer_style(), AnswerStyle::Literal);
    // Restores the environment for later tests in this process, keeping a variable that was unset
    // apart from one that was set but empty.
    if (before != nullptr) {
        ::setenv("MFP_EMULATOR_ANSWER_STYLE", kept.c_str(), 1);
    } else {
        ::unsetenv("MFP_EMULATOR_ANSWER_STYLE");
    }
}

TEST(AnswerStyle, TheWsdlIsTheSameInEveryStyle) {
    mfpemu::Emulator emu;
    const std::string literal = mfpemu_test::get(emu.endpoint() + "?wsdl").body;
    // Makes sure a WSDL was served at all; otherwise three equal error pages would pass.
    ASSERT_NE(literal.find("definitions"), std::string::npos);
    for (const AnswerStyle style : {AnswerStyle::Encoded, AnswerStyle::Pieces}) {
        emu.device().set_answer_style(style);
        EXPECT_EQ(mfpemu_test::get(emu.endpoint() + "?wsdl").body, literal);
    }
}

}  // namespace
