// Boxes on the emulated device: the box methods against seeded state.

#include <gtest/gtest.h>

#include <string>

#include "mfpemu/emulator.h"
#include "soap_post.h"

namespace {

using mfpemu::Box;
using mfpemu::BoxKind;
using mfpemu::Emulator;
using mfpemu::Security;
using mfpemu_test::call;
using mfpemu_test::HttpAnswer;
using mfpemu_test::p;

using mfpemu_test::kAccount;

// The name follows from the number, so box "2" is called "box 2"; later checks rely on that to see
// whether a box was left unchanged. The kind stays at its default, which is a user box, and an
// empty password makes the box open.
Box user_box(const char* number, const char* password = "") {
    Box b;
    b.number = number;
    b.name = std::string("box ") + number;
    b.password = password;
    return b;
}

// The defaults form a request the device accepts, so a case needs to change just what it tests.
// The numeric fields are text, which lets a case send "5a" or "-1". The quota 4294967295 is the
// largest value of an unsigned 32-bit number.
struct NewBox {
    std::string kind = "user_box", number = "5", security = "private", password = "pw",
                auto_delete = "7", quota = "4294967295";
};

// The box name is written already escaped because it goes into XML as it stands; the device must
// store it as "Scans <A&B>".
std::string create_params(const NewBox& b) {
    return kAccount + p("BoxKind", b.kind) + p("BoxName", "Scans &lt;A&amp;B&gt;") +
           p("BoxNameKana", "") + p("BoxNumber", b.number) + p("BoxOwnerID", "u1") +
           p("SecurityOption", b.security) + p("BoxPassword", b.password) +
           p("AutoDelete", b.auto_delete) + p("DiskQuota", b.quota);
}

// The old number and old password find and unlock the box, while the new ones are what it should
// get. The other fields are fixed, and the name "renamed" shows whether a change went through. The
// flag is text so that a case can send something other than true or false.
std::string modify_params(const char* old_no, const char* old_pw, const char* new_no,
                          const char* new_pw, const char* change) {
    return kAccount + p("BoxKind", "user_box") + p("OldBoxNumber", old_no) +
           p("OldBoxPassword", old_pw) + p("BoxName", "renamed") + p("BoxNameKana", "k") +
           p("BoxNumber", new_no) + p("BoxOwnerID", "o2") + p("SecurityOption", "public") +
           p("BoxPassword", new_pw) + p("ChangePassword", change) + p("AutoDelete", "3") +
           p("DiskQuota", "10");
}

// The code comes back as text, so the tests compare it with std::to_string of the expected
// constant.
std::string fault_code(const HttpAnswer& a) { return a.at("//detail/mfp/errorcode"); }

TEST(EmulatorBoxes, CreateThenReadBack) {
    Emulator emu;
    auto created = call(emu.endpoint(), "createBox", create_params(NewBox{}));
    ASSERT_EQ(created.status, 200) << created.body;
    EXPECT_EQ(created.at("//BOX_INFO/BoxBaseInfo/@BoxKind"), "user_box");
    EXPECT_EQ(created.at("//BOX_INFO/BoxBaseInfo/@BoxNumber"), "5");

    // The stored box is examined directly before it is read over SOAP, so a failure shows whether
    // creating or reading went wrong.
    auto stored = emu.device().box(BoxKind::User, "5");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, "Scans <A&B>");
    EXPECT_EQ(stored->owner_id, "u1");
    EXPECT_EQ(stored->security, Security::Private);
    EXPECT_EQ(stored->password, "pw");
    EXPECT_EQ(stored->preservation_period, 7u);
    // The largest 32-bit value has to survive parsing; a signed or narrower type on the way would
    // change it.
    EXPECT_EQ(stored->disk_quota, 4294967295u);

    auto read =
        call(emu.endpoint(), "getBoxAttribute",
             kAccount + p("BoxKind", "user_box") + p("BoxNumber", "5") + p("BoxPassword", "pw"));
    ASSERT_EQ(read.status, 200) << read.body;
    const char* d = "//BOX_INFO/BoxDetails/";
    EXPECT_EQ(read.at((std::string(d) + "BoxName").c_str()), "Scans <A&B>");
    // The predicate matches an element without any content, so an empty kana name must come back
    // as an empty element and not be left out.
    EXPECT_EQ(read.count((std::string(d) + "BoxNameKana[not(node())]").c_str()), 1u);
    EXPECT_EQ(read.at((std::string(d) + "BoxPassword").c_str()), "pw");
    EXPECT_EQ(read.at((std::string(d) + "BoxOwnerID").c_str()), "u1");
    EXPECT_EQ(read.at((std::string(d) + "SecurityOption").c_str()), "private");
    EXPECT_EQ(read.at((std::string(d) + "DiskQuota").c_str()), "4294967295");
    EXPECT_EQ(read.at((std::string(d) + "AutoDelete").c_str()), "7");
    EXPECT_EQ(read.at((std::string(d) + "BoxUsage").c_str()), "0");
}

TEST(EmulatorBoxes, CreateRefusesTakenNumbersAndBadValues) {
    struct Case {
        const char* name;
        NewBox box;
        int code;
    };
    // Applies one change to a fresh set of valid defaults, so a refusal can be traced to that
    // change and nothing carries over to the next case.
    auto with = [](auto change) {
        NewBox b;
        change(b);
        return b;
    };
    // Code 0 stands for success. Numbers are compared by value: "0003" collides with the seeded
    // box "3", and " 6 " is accepted despite its blanks. The limits are tested one step outside: 0
    // below the lowest number, 1001 above the highest, and 4294967296 one more than 32 bits can
    // hold.
    const Case cases[] = {
        {"number taken", with([](NewBox& b) { b.number = "0003"; }), mfpemu::kBoxNumberInUse},
        {"fax box number free", with([](NewBox& b) {
             // Both fields change here: number 3 is taken among the user boxes but free among the
             // fax boxes, since each kind has its own numbers.
             b.kind = "fax_box";
             b.number = "3";
         }),
         0},
        {"polling box", with([](NewBox& b) { b.kind = "fax_polling_box"; }),
         mfpemu::kInvalidParameter},
        {"kind all", with([](NewBox& b) { b.kind = "all"; }), mfpemu::kInvalidParameter},
        {"number with a letter", with([](NewBox& b) { b.number = "5a"; }),
         mfpemu::kInvalidParameter},
        {"number empty", with([](NewBox& b) { b.number = ""; }), mfpemu::kInvalidParameter},
        {"number 0", with([](NewBox& b) { b.number = "0"; }), mfpemu::kInvalidParameter},
        {"number above the maximum", with([](NewBox& b) { b.number = "1001"; }),
         mfpemu::kInvalidParameter},
        {"security unknown", with([](NewBox& b) { b.security = "unknown"; }),
         mfpemu::kInvalidParameter},
        {"auto delete not a number", with([](NewBox& b) { b.auto_delete = "-1"; }),
         mfpemu::kInvalidParameter},
        {"quota too large", with([](NewBox& b) { b.quota = "4294967296"; }),
         mfpemu::kInvalidParameter},
        {"number with blanks", with([](NewBox& b) { b.number = " 6 "; }), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new emulator per case keeps the box count predictable; a box created by one case would
        // otherwise be counted in the next.
        Emulator emu;
        ASSERT_TRUE(emu.device().add_box(user_box("3")));
        auto a = call(emu.endpoint(), "createBox", create_params(c.box));
        if (c.code == 0) {
            EXPECT_EQ(a.status, 200) << a.body;
            // The seeded box and the new one make two. After a refusal the count must still be
            // one, which shows that nothing was stored before the fault was raised.
            EXPECT_EQ(emu.device().boxes().size(), 2u);
        } else {
            EXPECT_EQ(a.status, 500);
            EXPECT_EQ(fault_code(a), std::to_string(c.code));
            EXPECT_EQ(emu.device().boxes().size(), 1u);
        }
    }
}

TEST(EmulatorBoxes, ProtectedBoxNeedsItsPassword) {
    struct Case {
        const char* name;
        std::string params;
        int code;
    };
    // A password left out counts as a wrong one, whereas an open box accepts whatever is sent. A
    // box is identified by kind and number together, so fax box 1 is missing although user box 1
    // exists.
    const Case cases[] = {
        {"right password", p("BoxKind", "user_box") + p("BoxNumber", "2") + p("BoxPassword", "s3"),
         0},
        {"wrong password", p("BoxKind", "user_box") + p("BoxNumber", "2") + p("BoxPassword", "x"),
         mfpemu::kWrongBoxPassword},
        {"no password", p("BoxKind", "user_box") + p("BoxNumber", "2"), mfpemu::kWrongBoxPassword},
        {"open box, any password",
         p("BoxKind", "user_box") + p("BoxNumber", "1") + p("BoxPassword", "x"), 0},
        {"missing box", p("BoxKind", "user_box") + p("BoxNumber", "9") + p("BoxPassword", ""),
         mfpemu::kBoxNotFound},
        {"same number, other kind",
         p("BoxKind", "fax_box") + p("BoxNumber", "1") + p("BoxPassword", ""),
         mfpemu::kBoxNotFound},
    };
    // One emulator serves all cases because getBoxAttribute is a read and leaves the boxes as they
    // were.
    Emulator emu;
    emu.device().add_box(user_box("1"));
    emu.device().add_box(user_box("2", "s3"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = call(emu.endpoint(), "getBoxAttribute", kAccount + c.params);
        if (c.code == 0) {
            EXPECT_EQ(a.status, 200) << a.body;
        } else {
            EXPECT_EQ(a.status, 500);
            EXPECT_EQ(fault_code(a), std::to_string(c.code));
        }
    }
}

TEST(EmulatorBoxes, ListsBoxesByKindWithCounts) {
    Emulator emu;
    // Box 2 is added before box 1, yet the expected lists start with 1: the answer is ordered by
    // number and not by insertion.
    emu.device().add_box(user_box("2"));
    emu.device().add_box(user_box("1"));
    Box fax = user_box("4");
    fax.kind = BoxKind::Fax;
    fax.owner_id = "o";
    fax.security = Security::Private;
    emu.device().add_box(fax);
    emu.device().set_polling_box({"99", false});

    struct Case {
        const char* kind;
        const char* counts;  // user, fax receive, fax send
        std::vector<std::string> entries;
    };
    // A filter affects the counts as well as the entries. With "fax_box" the counts become 0/1/0,
    // even though two user boxes and a polling box exist.
    const Case cases[] = {
        {"all", "2/1/1", {"user_box 1", "user_box 2", "fax_box 4", "fax_polling_box 99"}},
        {"user_box", "2/0/0", {"user_box 1", "user_box 2"}},
        {"fax_box", "0/1/0", {"fax_box 4"}},
        {"fax_polling_box", "0/0/1", {"fax_polling_box 99"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto a = call(emu.endpoint(), "getBoxList", p("BoxKind", c.kind) + kAccount);
        ASSERT_EQ(a.status, 200) << a.body;
        // The three counts are joined into one text such as "2/1/1", so a mismatch shows all of
        // them together.
        EXPECT_EQ(a.at("//BOX_INFO_LIST/UserBoxCount") + "/" +
                      a.at("//BOX_INFO_LIST/FaxRecvBoxCount") + "/" +
                      a.at("//BOX_INFO_LIST/FaxSendBoxCount"),
                  c.counts);
        std::vector<std::string> entries;
        // The parsed document is kept in a variable because the selected nodes point into it and
        // must not outlive it.
        pugi::xml_document doc = a.xml();
        for (auto& n : doc.select_nodes("//BOX_INFO_LIST/BoxListInfo/BoxBaseInfo")) {
            entries.push_back(std::string(n.node().attribute("BoxKind").value()) + " " +
                              n.node().attribute("BoxNumber").value());
        }
        EXPECT_EQ(entries, c.entries);
    }
    // Filtering to the one fax box makes the paths below unambiguous: there is a single
    // BoxListInfo to read from.
    auto fax_only = call(emu.endpoint(), "getBoxList", p("BoxKind", "fax_box") + kAccount);
    EXPECT_EQ(fax_only.at("//BoxListInfo/BoxDetails/BoxName"), "box 4");
    EXPECT_EQ(fax_only.at("//BoxListInfo/BoxDetails/BoxOwnerID"), "o");
    EXPECT_EQ(fax_only.at("//BoxListInfo/BoxDetails/SecurityOption"), "private");
    EXPECT_EQ(call(emu.endpoint(), "getBoxList", p("BoxKind", "unknown") + kAccount).status, 500);
}

TEST(EmulatorBoxes, MinimumFreeNumber) {
    Emulator emu;
    // With the maximum at 4 and boxes 1, 2 and 4 present, 3 is the one free number. It is a gap
    // below the highest box, so an answer of highest plus one would fail.
    emu.device().set_max_box_number(4);
    for (const char* n : {"1", "2", "4"}) emu.device().add_box(user_box(n));
    auto a = call(emu.endpoint(), "getBoxMinNo", kAccount + p("BoxKind", "user_box"));
    EXPECT_EQ(a.at("//BOX_FREE_MIN_NO/BoxBaseInfo/@BoxKind"), "user_box");
    EXPECT_EQ(a.at("//BOX_FREE_MIN_NO/BoxBaseInfo/@BoxNumber"), "3");
    // Fax boxes are numbered separately, so their lowest free number is 1 while user box 1 exists.
    EXPECT_EQ(call(emu.endpoint(), "getBoxMinNo", kAccount + p("BoxKind", "fax_box"))
                  .at("//BoxBaseInfo/@BoxNumber"),
              "1");
    // Filling the gap uses up every number from 1 to 4, and the call must now answer with a fault
    // instead of a number beyond the maximum.
    emu.device().add_box(user_box("3"));
    auto full = call(emu.endpoint(), "getBoxMinNo", kAccount + p("BoxKind", "user_box"));
    EXPECT_EQ(fault_code(full), std::to_string(mfpemu::kNoFreeBoxNumber));
}

TEST(EmulatorBoxes, ModifyChecksTheOldPasswordAndHonoursChangePassword) {
    struct Case {
        const char* name;
        std::string params;
        int code;
        // Where the box must be found afterwards: the new number after a successful renumbering,
        // otherwise still 2.
        const char* number_after;
        const char* password_after;
    };
    // The new password counts only together with the flag: the renumbered box is sent an empty
    // password with "false" and keeps "old". Keeping number 2 is not a collision with the box
    // itself, but moving to 3 is, because the second seeded box holds it.
    const Case cases[] = {
        {"wrong old password", modify_params("2", "bad", "2", "new", "true"),
         mfpemu::kWrongBoxPassword, "2", "old"},
        {"password kept without the flag", modify_params("2", "old", "2", "new", "false"), 0, "2",
         "old"},
        {"password changed with the flag", modify_params("2", "old", "2", "new", "true"), 0, "2",
         "new"},
        {"renumbered", modify_params("2", "old", "7", "", "false"), 0, "7", "old"},
        {"new number taken", modify_params("2", "old", "3", "", "false"), mfpemu::kBoxNumberInUse,
         "2", "old"},
        {"missing box", modify_params("9", "", "9", "", "false"), mfpemu::kBoxNotFound, "2", "old"},
        {"flag neither true nor false", modify_params("2", "old", "2", "new", "yes"),
         mfpemu::kInvalidParameter, "2", "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Emulator emu;
        emu.device().add_box(user_box("2", "old"));
        emu.device().add_box(user_box("3"));
        // The two documents show that the contents follow the box: after renumbering from 2 to 7
        // they must be found under 7.
        emu.device().add_documents(BoxKind::User, "2", 2);
        auto a = call(emu.endpoint(), "modifyBox", c.params);
        if (c.code == 0) {
            ASSERT_EQ(a.status, 200) << a.body;
            EXPECT_EQ(a.at("//BOX_INFO/BoxBaseInfo/@BoxNumber"), c.number_after);
            EXPECT_EQ(a.at("//BOX_INFO/BoxDetails/BoxName"), "renamed");
        } else {
            EXPECT_EQ(fault_code(a), std::to_string(c.code));
        }
        auto box = emu.device().box(BoxKind::User, c.number_after);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->password, c.password_after);
        // A refused request must leave the whole box alone, so the name is checked as well as the
        // password. In the case with number 3, for example, it must still be "box 2".
        EXPECT_EQ(box->name, c.code == 0 ? "renamed" : "box 2");
        EXPECT_EQ(emu.device().documents(BoxKind::User, c.number_after).size(), 2u);
    }
}

TEST(EmulatorBoxes, FaxPollingBoxAutoDelete) {
    Emulator emu;
    emu.device().set_polling_box({"0", false});
    // Neither a kind nor a number is sent, as the device has one polling box and the method
    // applies to it.
    auto a = call(emu.endpoint(), "modifyFaxSendBox", kAccount + p("SendAutoDelete", "true"));
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.at("//BOX_INFO/BoxBaseInfo/@BoxKind"), "fax_polling_box");
    EXPECT_EQ(a.at("//BOX_INFO/FaxSendBoxDetails/SendAutoDelete"), "true");
    EXPECT_TRUE(emu.device().polling_box().auto_delete);

    // The number is left out here too; the kind is enough to find the box, and the answer supplies
    // the number "0".
    auto read = call(emu.endpoint(), "getBoxAttribute",
                     kAccount + p("BoxKind", "fax_polling_box") + p("BoxPassword", ""));
    EXPECT_EQ(read.at("//BOX_INFO/FaxSendBoxDetails/SendAutoDelete"), "true");
    EXPECT_EQ(read.at("//BOX_INFO/BoxBaseInfo/@BoxNumber"), "0");
    // A polling box is described by FaxSendBoxDetails, and the details used for other boxes must
    // not appear beside it.
    EXPECT_EQ(read.count("//BoxDetails"), 0u);

    // The flag is case-sensitive: "TRUE" is refused where "true" was accepted.
    auto bad = call(emu.endpoint(), "modifyFaxSendBox", kAccount + p("SendAutoDelete", "TRUE"));
    EXPECT_EQ(fault_code(bad), std::to_string(mfpemu::kInvalidParameter));
}

TEST(EmulatorBoxes, RemoveReportsAResultPerBox) {
    Emulator emu;
    emu.device().add_box(user_box("1"));
    emu.device().add_box(user_box("2", "pw"));
    emu.device().add_box(user_box("3", "pw"));
    emu.device().add_documents(BoxKind::User, "1", 3);
    auto entry = [](const char* kind, const char* no, const char* pw) {
        return "<BoxInfo>" + p("BoxKind", kind) + p("BoxNumber", no) + p("BoxPassword", pw) +
               "</BoxInfo>";
    };
    // Refused entries stand between two that can be removed. Box 3 comes last, so it goes only if
    // the device carries on after the failures.
    auto a = call(emu.endpoint(), "removeBox",
                  kAccount + "<RemoveBoxList>" + entry("user_box", "1", "") +
                      entry("user_box", "2", "bad") + entry("user_box", "8", "") +
                      entry("fax_polling_box", "", "") + entry("user_box", "3", "pw") +
                      "</RemoveBoxList>");
    ASSERT_EQ(a.status, 200) << a.body;
    std::vector<std::string> results;
    pugi::xml_document doc = a.xml();
    for (auto& n : doc.select_nodes("//BOX_REMOVED_LIST/RemoveInfo")) {
        results.push_back(std::string(n.node().child("BoxBaseInfo").attribute("BoxKind").value()) +
                          " " + n.node().child("BoxBaseInfo").attribute("BoxNumber").value() + " " +
                          n.node().child_value("RemoveResult"));
    }
    // Each text holds kind, number and result, in the order of the request. Box 2 was sent a bad
    // password and box 8 does not exist, yet the call as a whole answers 200. The polling box has
    // an empty number, hence the two blanks in its entry.
    EXPECT_EQ(results, (std::vector<std::string>{"user_box 1 0", "user_box 2 31", "user_box 8 30",
                                                 "fax_polling_box  34", "user_box 3 0"}));
    EXPECT_FALSE(emu.device().box(BoxKind::User, "1"));
    EXPECT_TRUE(emu.device().box(BoxKind::User, "2"));
    EXPECT_FALSE(emu.device().box(BoxKind::User, "3"));
    // Removing a box takes its documents along; the three seeded in box 1 must not remain behind.
    EXPECT_TRUE(emu.device().documents(BoxKind::User, "1").empty());

    // An empty list is no error: the answer still has its list element, with no entries inside.
    auto empty = call(emu.endpoint(), "removeBox", kAccount + "<RemoveBoxList/>");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.count("//BOX_REMOVED_LIST"), 1u);
    EXPECT_EQ(empty.count("//RemoveInfo"), 0u);
}

TEST(EmulatorBoxes, SeedingRefusesWhatADeviceWouldNotHold) {
    Emulator emu;
    EXPECT_TRUE(emu.device().add_box(user_box("5")));
    // "005" has the same value as "5", so seeding follows the same rule for taken numbers as
    // createBox.
    EXPECT_FALSE(emu.device().add_box(user_box("005")));
    EXPECT_FALSE(emu.device().add_box(user_box("x")));
    Box polling = user_box("1");
    // The polling box cannot be added like the others; the tests set it through set_polling_box.
    polling.kind = BoxKind::FaxPolling;
    EXPECT_FALSE(emu.device().add_box(polling));
    EXPECT_TRUE(emu.device().remove_box(BoxKind::User, "5"));
    EXPECT_FALSE(emu.device().remove_box(BoxKind::User, "5"));
}

}  // namespace
