// Documents on the emulated device: the document methods against seeded boxes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "box_seed.h"
#include "mfpemu/emulator.h"
#include "soap_post.h"

namespace {

using mfpemu::Box;
using mfpemu::BoxKind;
using mfpemu::Document;
using mfpemu::Emulator;
using mfpemu_test::call;
using mfpemu_test::HttpAnswer;
using mfpemu_test::p;

using mfpemu_test::kAccount;

// The account and box parameters that every document call starts with.
std::string account_and_box(const char* kind, const char* number, const char* password = "") {
    // Calls that need more, such as a document name, append their parameters to this text.
    return kAccount + mfpemu_test::box_params(kind, number, password);
}

std::string fault_code(const HttpAnswer& a) { return a.at("//detail/mfp/errorcode"); }

// Keeps the stored order, so comparisons check the position of a document as well as its presence.
std::vector<std::string> names(const std::vector<Document>& docs) {
    std::vector<std::string> out;
    for (const Document& d : docs) out.push_back(d.name);
    return out;
}

// User boxes 1 (open) and 2 (password "pw"), fax box 1, and the polling box.
class EmulatorDocs : public ::testing::Test {
  protected:
    void SetUp() override {
        // The helper's own ASSERTs just return from the helper. This wrapper stops the set-up as
        // well, so no test runs with missing boxes.
        ASSERT_NO_FATAL_FAILURE(mfpemu_test::add_three_boxes(dev()));
        dev().set_polling_box({"0", false});
        // Document "a" gets its own value in each field set here, so the listing test can tell
        // stored values from defaults.
        Document a;
        a.name = "a";
        a.page_count = 3;
        a.data_size = 1000;
        a.color = "grayscale";
        a.page_size = "A3";
        a.save_date = "2024-05-06T07:08:09";
        ASSERT_TRUE(dev().add_document(BoxKind::User, "1", a));
        ASSERT_TRUE(dev().add_document(BoxKind::User, "1", Document::named("b")));
        ASSERT_TRUE(dev().add_document(BoxKind::User, "2", Document::named("s")));
        Document f;
        f.name = "f";
        f.fax_number = "0123";
        f.fax_name = "Office";
        f.ifax_info = "ifax@example.org";
        ASSERT_TRUE(dev().add_document(BoxKind::Fax, "1", f));
        // The polling box is addressed by its kind, so the number is left empty.
        ASSERT_TRUE(dev().add_document(BoxKind::FaxPolling, "", Document::named("poll")));
    }
    mfpemu::Device& dev() { return emu.device(); }
    // GoogleTest builds a new fixture for each test, so every test starts with its own device and
    // may change it freely.
    Emulator emu;
};

TEST_F(EmulatorDocs, ListsTheDocumentsOfABox) {
    auto a = call(emu.endpoint(), "getDocList", account_and_box("user_box", "1"));
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.at("//DOC_INFO_LIST/BoxBaseInfo/@BoxKind"), "user_box");
    EXPECT_EQ(a.at("//DOC_INFO_LIST/BoxBaseInfo/@BoxNumber"), "1");
    EXPECT_EQ(a.at("//DOC_INFO_LIST/DocumentCount"), "2");
    EXPECT_EQ(a.count("//DOC_INFO_LIST/UserDocInfo"), 2u);
    // XPath positions start at 1, so this is the first document added, "a".
    const char* doc = "//DOC_INFO_LIST/UserDocInfo[1]/";
    auto field = [&](const char* name) { return a.at((std::string(doc) + name).c_str()); };
    EXPECT_EQ(field("DocumentName"), "a");
    EXPECT_EQ(field("PageCount"), "3");
    // The set-up gives no resolution, so this checks the default of a document.
    EXPECT_EQ(field("Resolution"), "600x600");
    EXPECT_EQ(field("DataSize"), "1000");
    EXPECT_EQ(field("SaveDate"), "2024-05-06T07:08:09");
    EXPECT_EQ(field("DocumentSize"), "A3");
    EXPECT_EQ(field("Color"), "grayscale");

    auto fax = call(emu.endpoint(), "getDocList", account_and_box("fax_box", "1"));
    // Documents in a fax box are reported as FaxDocInfo, with fields for the sender, and must not
    // also appear as UserDocInfo.
    EXPECT_EQ(fax.count("//UserDocInfo"), 0u);
    EXPECT_EQ(fax.at("//DOC_INFO_LIST/FaxDocInfo/FaxNumber"), "0123");
    EXPECT_EQ(fax.at("//DOC_INFO_LIST/FaxDocInfo/FaxName"), "Office");
    EXPECT_EQ(fax.at("//DOC_INFO_LIST/FaxDocInfo/IFaxInfo"), "ifax@example.org");

    // The polling box is found by its kind; the number sent is ignored.
    auto polling = call(emu.endpoint(), "getDocList", account_and_box("fax_polling_box", "77"));
    EXPECT_EQ(polling.at("//DOC_INFO_LIST/BoxBaseInfo/@BoxNumber"), "0");
    EXPECT_EQ(polling.at("//DOC_INFO_LIST/FaxDocInfo/DocumentName"), "poll");
}

TEST_F(EmulatorDocs, ListsTenThousandDocuments) {
    Box big;
    big.number = "50";
    ASSERT_TRUE(dev().add_box(big));
    // The generated names carry at least four digits: the first is "doc0001", and the last grows
    // to five, "doc10000".
    ASSERT_TRUE(dev().add_documents(BoxKind::User, "50", 10000));
    auto a = call(emu.endpoint(), "getDocList", account_and_box("user_box", "50"));
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.at("//DOC_INFO_LIST/DocumentCount"), "10000");
    // The entries are counted apart from the stated DocumentCount, so a shortened list with a
    // correct count would still fail.
    EXPECT_EQ(a.count("//DOC_INFO_LIST/UserDocInfo"), 10000u);
    EXPECT_EQ(a.at("//UserDocInfo[10000]/DocumentName"), "doc10000");
    EXPECT_FALSE(dev().add_documents(BoxKind::User, "50", 1));  // doc0001 is taken
}

TEST_F(EmulatorDocs, RefusesMissingBoxesDocumentsAndWrongPasswords) {
    struct Case {
        const char* method;
        std::string params;
        int code;
    };
    // A number that is well formed but unused, "9", gives a different fault from one that is no
    // number, "x". The kind "all" is good for listing boxes but cannot name a single box. The box
    // password is also checked for calls about a document, even when the document exists.
    const Case cases[] = {
        {"getDocList", account_and_box("user_box", "2", "pw"), 0},
        {"getDocList", account_and_box("user_box", "2", "bad"), mfpemu::kWrongBoxPassword},
        {"getDocList", account_and_box("user_box", "9"), mfpemu::kBoxNotFound},
        {"getDocList", account_and_box("user_box", "x"), mfpemu::kInvalidParameter},
        {"getDocList", account_and_box("all", "1"), mfpemu::kInvalidParameter},
        {"getDocAttribute", account_and_box("user_box", "1") + p("DocumentName", "a"), 0},
        {"getDocAttribute", account_and_box("user_box", "1") + p("DocumentName", "zz"),
         mfpemu::kDocumentNotFound},
        {"getDocAttribute", account_and_box("user_box", "2", "bad") + p("DocumentName", "s"),
         mfpemu::kWrongBoxPassword},
        {"removeDocAll", account_and_box("user_box", "2", "bad"), mfpemu::kWrongBoxPassword},
    };
    // The cases share one device: those that succeed only read, and the one removal must be
    // refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.params);
        auto a = call(emu.endpoint(), c.method, c.params);
        if (c.code == 0) {
            EXPECT_EQ(a.status, 200) << a.body;
        } else {
            EXPECT_EQ(a.status, 500);
            EXPECT_EQ(fault_code(a), std::to_string(c.code));
        }
    }
    // The refused removeDocAll must have left document "s" in box 2.
    EXPECT_EQ(dev().documents(BoxKind::User, "2").size(), 1u);
}

TEST_F(EmulatorDocs, ReadsOneDocument) {
    auto a = call(emu.endpoint(), "getDocAttribute",
                  account_and_box("fax_box", "1") + p("DocumentName", "f"));
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.at("//DOC_INFO/BoxBaseInfo/@BoxKind"), "fax_box");
    EXPECT_EQ(a.at("//DOC_INFO/FaxDocInfo/DocumentName"), "f");
    EXPECT_EQ(a.at("//DOC_INFO/FaxDocInfo/FaxName"), "Office");
}

TEST_F(EmulatorDocs, RenamesADocument) {
    struct Case {
        const char* old_name;
        const char* new_name;
        int code;
        std::vector<std::string> after;
    };
    // A renamed document keeps its place: "a" to "c" gives c, b and not b, c. Renaming to its own
    // name succeeds, since the only holder of the name is the document itself, while the name of
    // another document is refused. An empty new name is an invalid parameter.
    const Case cases[] = {
        {"a", "c", 0, {"c", "b"}},
        {"a", "a", 0, {"a", "b"}},
        {"a", "b", mfpemu::kDocumentNameInUse, {"a", "b"}},
        {"zz", "c", mfpemu::kDocumentNotFound, {"a", "b"}},
        {"a", "", mfpemu::kInvalidParameter, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.old_name) + " -> " + c.new_name);
        // Successful renames change the box, so each case starts from its own device and leaves
        // the fixture's one alone.
        Emulator fresh;
        Box box;
        box.number = "1";
        fresh.device().add_box(box);
        fresh.device().add_document(BoxKind::User, "1", Document::named("a"));
        fresh.device().add_document(BoxKind::User, "1", Document::named("b"));
        auto a = call(fresh.endpoint(), "modifyDocAttribute",
                      account_and_box("user_box", "1") + p("OldDocumentName", c.old_name) +
                          p("DocumentName", c.new_name));
        if (c.code == 0) {
            ASSERT_EQ(a.status, 200) << a.body;
            EXPECT_EQ(a.at("//DOC_INFO/UserDocInfo/DocumentName"), c.new_name);
        } else {
            EXPECT_EQ(fault_code(a), std::to_string(c.code));
        }
        // Checked after refusals too: a failed rename must leave both names and their order as
        // they were.
        EXPECT_EQ(names(fresh.device().documents(BoxKind::User, "1")), c.after);
    }
}

// The parameters of copyDoc and moveDoc between user boxes.
std::string transfer(const char* src_no, const char* src_pw, const char* dst_no, const char* dst_pw,
                     const char* overwrite, const char* src_doc, const char* dst_doc) {
    // Both boxes are opened with their own password. The document names are sent even when empty,
    // and an empty destination name stands for the name of the source.
    return kAccount + p("SrcBoxKind", "user_box") + p("SrcBoxNumber", src_no) +
           p("SrcBoxPassword", src_pw) + p("DstBoxNumber", dst_no) + p("DstBoxPassword", dst_pw) +
           p("OverWriteFlg", overwrite) + p("SrcDocumentName", src_doc) +
           p("DstDocumentName", dst_doc);
}

TEST(EmulatorDocTransfer, CopiesAndMovesBetweenBoxes) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        const char* method;
        std::string params;
        int code;
        // The lists are in stored order. A document that arrives under a new name goes to the end,
        // as in s, a after a copy into box 2.
        V box1_after, box2_after;
        std::uint32_t s_pages = 1;  // pages of "s" in box 2 afterwards (9 once replaced by "a")
    };
    // Moving a document onto itself succeeds without overwrite and changes nothing, whereas
    // copying onto itself is refused as a name in use. With overwrite, moving "a" onto "b" in the
    // same box leaves one document, named "b". Either password can cause the refusal, so source
    // and destination are tested separately.
    const Case cases[] = {
        {"copy to another box", "copyDoc", transfer("1", "", "2", "pw", "false", "a", "a"), 0,
         V{"a", "b"}, V{"s", "a"}},
        {"move to another box", "moveDoc", transfer("1", "", "2", "pw", "false", "a", "a2"), 0,
         V{"b"}, V{"s", "a2"}},
        {"copy onto an existing name refused", "copyDoc",
         transfer("1", "", "2", "pw", "false", "a", "s"), mfpemu::kDocumentNameInUse, V{"a", "b"},
         V{"s"}},
        {"copy onto an existing name with overwrite", "copyDoc",
         transfer("1", "", "2", "pw", "true", "a", "s"), 0, V{"a", "b"}, V{"s"}, 9},
        {"move within the box onto another with overwrite", "moveDoc",
         transfer("1", "", "1", "", "true", "a", "b"), 0, V{"b"}, V{"s"}},
        {"move within the box onto itself", "moveDoc",
         transfer("1", "", "1", "", "false", "a", "a"), 0, V{"a", "b"}, V{"s"}},
        {"copy within the box under a new name", "copyDoc",
         transfer("1", "", "1", "", "false", "a", "a2"), 0, V{"a", "b", "a2"}, V{"s"}},
        {"copy onto itself (no destination name) refused", "copyDoc",
         transfer("1", "", "1", "", "false", "a", ""), mfpemu::kDocumentNameInUse, V{"a", "b"},
         V{"s"}},
        {"source password wrong", "moveDoc", transfer("2", "bad", "1", "", "false", "s", "s"),
         mfpemu::kWrongBoxPassword, V{"a", "b"}, V{"s"}},
        {"destination password wrong", "copyDoc", transfer("1", "", "2", "bad", "false", "a", "a"),
         mfpemu::kWrongBoxPassword, V{"a", "b"}, V{"s"}},
        {"source document missing", "copyDoc", transfer("1", "", "2", "pw", "false", "zz", "zz"),
         mfpemu::kDocumentNotFound, V{"a", "b"}, V{"s"}},
        {"destination box missing", "moveDoc", transfer("1", "", "7", "", "false", "a", "a"),
         mfpemu::kBoxNotFound, V{"a", "b"}, V{"s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Emulator emu;
        Box one;
        one.number = "1";
        Box two;
        two.number = "2";
        two.password = "pw";
        emu.device().add_box(one);
        emu.device().add_box(two);
        Document a = Document::named("a");
        // Nine pages mark the copy, since the other documents have one. A document's origin can
        // then be recognised after its name has changed.
        a.page_count = 9;
        emu.device().add_document(BoxKind::User, "1", a);
        emu.device().add_document(BoxKind::User, "1", Document::named("b"));
        emu.device().add_document(BoxKind::User, "2", Document::named("s"));

        auto answer = call(emu.endpoint(), c.method, c.params);
        if (c.code == 0) {
            EXPECT_EQ(answer.status, 200) << answer.body;
            // A successful transfer answers with an element that has no content. For copyDoc the
            // path ends in m:copyDocResponse[not(node())], so extra data in the answer would fail.
            std::string empty_response =
                std::string("//SOAP-ENV:Body/m:") + c.method + "Response[not(node())]";
            EXPECT_EQ(answer.count(empty_response.c_str()), 1u);
        } else {
            EXPECT_EQ(answer.status, 500);
            EXPECT_EQ(fault_code(answer), std::to_string(c.code));
        }
        // Both boxes are compared whatever the outcome. A refused move must neither take the
        // document out of the source nor leave something in the destination.
        EXPECT_EQ(names(emu.device().documents(BoxKind::User, "1")), c.box1_after);
        EXPECT_EQ(names(emu.device().documents(BoxKind::User, "2")), c.box2_after);
        // What arrives is the document itself, under its new name.
        for (const Document& d : emu.device().documents(BoxKind::User, "2")) {
            // For example, copying "a" over "s" leaves the name "s" but nine pages, while a
            // refused copy leaves "s" with one.
            EXPECT_EQ(d.page_count, d.name == "s" ? c.s_pages : 9u) << d.name;
        }
    }
}

TEST_F(EmulatorDocs, RemovesDocumentsWithAResultEach) {
    // The missing "zz" stands between two existing names, so "a" is removed only if the device
    // carries on after it. The request also names "b" before "a", against the stored order.
    auto a =
        call(emu.endpoint(), "removeDoc",
             account_and_box("user_box", "1") +
                 "<RemoveDocList><DocumentInfo><DocumentName>b</DocumentName></DocumentInfo>"
                 "<DocumentInfo><DocumentName>zz</DocumentName></DocumentInfo>"
                 "<DocumentInfo><DocumentName>a</DocumentName></DocumentInfo></RemoveDocList>");
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.at("//DOC_REMOVE/BoxBaseInfo/@BoxNumber"), "1");
    std::vector<std::string> results;
    pugi::xml_document doc = a.xml();
    for (auto& n : doc.select_nodes("//DOC_REMOVE/RemoveInfo")) {
        results.push_back(std::string(n.node().child_value("DocumentName")) + " " +
                          n.node().child_value("RemoveResult"));
    }
    // The results follow the order of the request. A missing document is reported in its own
    // entry, and the call as a whole still answers 200.
    EXPECT_EQ(results, (std::vector<std::string>{"b 0", "zz 40", "a 0"}));
    EXPECT_TRUE(dev().documents(BoxKind::User, "1").empty());
}

TEST_F(EmulatorDocs, RemovesAllDocumentsOfABox) {
    auto a = call(emu.endpoint(), "removeDocAll", account_and_box("user_box", "1"));
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.count("//DOC_REMOVE/RemoveInfo"), 2u);
    // Without a list in the request the results follow the stored order, so "b" comes second.
    EXPECT_EQ(a.at("//DOC_REMOVE/RemoveInfo[2]/DocumentName"), "b");
    EXPECT_EQ(a.at("//DOC_REMOVE/RemoveInfo[2]/RemoveResult"), "0");
    EXPECT_TRUE(dev().documents(BoxKind::User, "1").empty());
    // Box 2 keeps its document: the removal is limited to the box named in the call.
    EXPECT_EQ(dev().documents(BoxKind::User, "2").size(), 1u);
    // A box that is already empty gives an answer with no entries.
    auto again = call(emu.endpoint(), "removeDocAll", account_and_box("user_box", "1"));
    EXPECT_EQ(again.count("//DOC_REMOVE/RemoveInfo"), 0u);
}

// Documents are found by name through an index beside the list: after
// renames, removals from the middle and copies over a name, every document is
// found under its name, in its place, and no old name finds anything.
TEST(EmulatorDocIndex, FindsEveryDocumentUnderItsNameAfterRenamesAndRemovals) {
    Emulator emu;
    Box box;
    box.number = "1";
    ASSERT_TRUE(emu.device().add_box(box));
    // Creates d0001 to d0006; the last argument replaces the usual prefix "doc".
    ASSERT_TRUE(emu.device().add_documents(BoxKind::User, "1", 6, "d"));
    // Removes one name per call, so the steps below can be mixed with renames. The result is read
    // from RemoveResult, since a missing name does not turn the answer into a fault.
    auto remove = [&](const char* name) {
        return call(emu.endpoint(), "removeDoc",
                    account_and_box("user_box", "1") +
                        "<RemoveDocList><DocumentInfo><DocumentName>" + name +
                        "</DocumentName></DocumentInfo></RemoveDocList>");
    };
    auto rename = [&](const char* from, const char* to) {
        return call(
            emu.endpoint(), "modifyDocAttribute",
            account_and_box("user_box", "1") + p("OldDocumentName", from) + p("DocumentName", to));
    };
    // The steps shift positions and reuse names. After the first removal the box holds two, d0003,
    // d0004, d0005, d0006; "d0004" then takes the freed name. Removing the old d0003 leaves two,
    // d0001, d0005, d0006, and "two" becomes the new d0003 in first place. An index that kept a
    // stale position or name would find the wrong document or none.
    ASSERT_EQ(rename("d0002", "two").status, 200);
    ASSERT_EQ(remove("d0001").at("//RemoveResult"), "0");
    ASSERT_EQ(rename("d0004", "d0001").status, 200);  // a name freed by the removal
    ASSERT_EQ(remove("d0003").at("//RemoveResult"), "0");
    ASSERT_EQ(rename("two", "d0003").status, 200);
    const std::vector<std::string> expected = {"d0003", "d0001", "d0005", "d0006"};
    EXPECT_EQ(names(emu.device().documents(BoxKind::User, "1")), expected);
    // The stored list is already checked above; these calls look up each name, which is where a
    // wrong index would show.
    for (const std::string& name : expected) {
        auto a = call(emu.endpoint(), "getDocAttribute",
                      account_and_box("user_box", "1") + p("DocumentName", name));
        EXPECT_EQ(a.at("//DOC_INFO/UserDocInfo/DocumentName"), name) << a.body;
    }
    // These names were in use at some point and then given up by a rename, so a leftover index
    // entry would still find something.
    for (const char* gone : {"d0002", "d0004", "two"}) {
        auto a = call(emu.endpoint(), "getDocAttribute",
                      account_and_box("user_box", "1") + p("DocumentName", gone));
        EXPECT_EQ(fault_code(a), std::to_string(mfpemu::kDocumentNotFound)) << gone;
        // Removal has to miss the name as well; a stale entry could otherwise delete the document
        // that now stands in that place.
        EXPECT_EQ(remove(gone).at("//RemoveResult"), std::to_string(mfpemu::kDocumentNotFound));
    }
}

}  // namespace
