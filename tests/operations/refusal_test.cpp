/*
 * Checks which arguments the client turns down before anything is sent, and the exact error line
 * it logs for each. Tables of calls drive most of it: one runs through the public client methods,
 * where a refusal returns -1, and another calls the parameter checks of the implementation
 * directly, where a refusal returns false. A separate test holds the borderline values that must
 * be let through. Each row is meant to break one rule, with the other arguments acceptable, so
 * that the logged line points at the argument under test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/mfp_soap_client_impl.h"
#include "operations/operations_fixture.h"
#include "support/log_capture.h"
#include "tarnwick/client.h"

namespace tarnwick::testing {
namespace {

using Strings = std::vector<std::string>;

// The handle is valid by default; a row passes its own number to make just that part wrong.
BoxHandle user_box(const char* number = "1") { return BoxHandle(BOX_TYPE_USER, number, ""); }

// Kind and security are plain ints so that rows can cast in values the enums do not name. Kind 2
// is accepted, which lets the rows with security 0 and 3 reach the security check.
BoxInfo box_info(int kind, const char* number, int security) {
    BoxInfo info{BoxPath(static_cast<BOX_TYPE>(kind), number)};
    info.set_security_mode(static_cast<SECURITY_MODE>(security));
    return info;
}

class RefusalTest : public OperationsTest {};

// The closing call expects number 1, so it has to remain the first accepted call of this test.
TEST_F(RefusalTest, EachBadArgumentIsRefusedWithItsLineAndNothingIsSent) {
    // The first handle is good and the second bad, so the refusal shows that the check goes past
    // the first entry of the list.
    const std::vector<BoxHandle> with_bad_second = {user_box(),
                                                    BoxHandle(BOX_TYPE_UNKNOWN, "2", "")};
    // An acceptable list, so that in the last row only the box number "?" can be the cause of the
    // refusal.
    const std::vector<std::string> names = {"a"};
    // The expected text is set inside "Invalid parameter [...]" and compared exactly, spelling
    // included. Values outside the enum, such as 5 or -1, give "Not BOX_TYPE.", while the unknown
    // kind 0 gives "Invalid value.".
    expect_refused({
        {"kind 5",
         [](MfpSoapClient& c) { return c.service_box_get_list(static_cast<BOX_TYPE>(5)); },
         "[BoxType] - Not BOX_TYPE."},
        {"kind -1",
         [](MfpSoapClient& c) { return c.service_box_get_list(static_cast<BOX_TYPE>(-1)); },
         "[BoxType] - Not BOX_TYPE."},
        {"kind 0", [](MfpSoapClient& c) { return c.service_box_get_min_no(BOX_TYPE_UNKNOWN); },
         "[BoxType] - Invalid value."},
        {"letter in number",
         [](MfpSoapClient& c) { return c.service_box_get_info(user_box("1a")); },
         "[BoxNumber] - Includes not number charcter."},
        {"hyphen in number",
         [](MfpSoapClient& c) { return c.service_doc_remove_all(user_box("-1")); },
         "[BoxNumber] - Includes not number charcter."},
        {"full-width digit",
         [](MfpSoapClient& c) { return c.service_doc_get_list(user_box("\xEF\xBC\x91")); },
         "[BoxNumber] - Includes not number charcter."},
        {"create kind 0",
         [](MfpSoapClient& c) { return c.service_box_create(box_info(0, "3", 1)); },
         "[BoxType] - Invalid value."},
        {"security 0", [](MfpSoapClient& c) { return c.service_box_create(box_info(2, "3", 0)); },
         "[BoxSecurity] - Invalid value."},
        {"security 3", [](MfpSoapClient& c) { return c.service_box_create(box_info(2, "3", 3)); },
         "[BoxType] - Not SECURITY_MODE."},
        {"modify handle kind 9",
         [](MfpSoapClient& c) {
             // The handle and the box info are checked separately: here only the handle is wrong,
             // and in the next row only the number in the info.
             return c.service_box_modify(BoxHandle(static_cast<BOX_TYPE>(9), "1", ""),
                                         box_info(2, "1", 1));
         },
         "[BoxType] - Not BOX_TYPE."},
        {"modify info number",
         [](MfpSoapClient& c) { return c.service_box_modify(user_box(), box_info(2, "x", 1)); },
         "[BoxNumber] - Includes not number charcter."},
        {"no box list",
         [](MfpSoapClient& c) {
             // The cast selects the overload that takes a pointer; the same method also takes a
             // vector directly.
             return c.service_box_remove(static_cast<const std::vector<BoxHandle>*>(nullptr));
         },
         "BoxHandleList is NULL"},
        {"second box bad", [&](MfpSoapClient& c) { return c.service_box_remove(with_bad_second); },
         "[BoxType] - Invalid value."},
        {"no document name",
         [](MfpSoapClient& c) { return c.service_doc_get_info(user_box(), nullptr); },
         "[(null)] - Is Null."},
        {"no new name",
         [](MfpSoapClient& c) { return c.service_doc_modify(user_box(), "a", nullptr); },
         "[(null)] - Is Null."},
        {"no old name",
         [](MfpSoapClient& c) { return c.service_doc_modify(user_box(), nullptr, "b"); },
         "[(null)] - Is Null."},
        {"copy bad destination",
         [](MfpSoapClient& c) {
             // The source is fine, so the line must come from the destination number. The null
             // destination name is allowed and is not the cause.
             return c.service_doc_copy(user_box(), user_box("x"), false, "a", nullptr);
         },
         "[BoxNumber] - Includes not number charcter."},
        {"copy no source name",
         [](MfpSoapClient& c) {
             return c.service_doc_copy(user_box(), user_box("2"), false, nullptr, "b");
         },
         "[(null)] - Is Null."},
        {"move bad source",
         [](MfpSoapClient& c) {
             return c.service_doc_move(BoxHandle(BOX_TYPE_UNKNOWN, "1", ""), user_box(), true, "a",
                                       nullptr);
         },
         "[BoxType] - Invalid value."},
        {"no name list",
         [](MfpSoapClient& c) {
             return c.service_doc_remove(user_box(),
                                         static_cast<const std::vector<std::string>*>(nullptr));
         },
         "DocumentNameList is NULL"},
        {"remove bad box before list",
         [&](MfpSoapClient& c) { return c.service_doc_remove(user_box("?"), names); },
         "[BoxNumber] - Includes not number charcter."},
    });
    // Refused calls consume no number.
    EXPECT_EQ(client_->service_box_get_list(BOX_TYPE_USER), 1);
}

// These tests add no boxes, so the device may well answer with a fault. That is fine here: what
// counts is that the client accepts the call and queues it.
TEST_F(RefusalTest, LenientValuesPass) {
    // Blanks around the digits pass and go out as given; an empty number passes;
    // a copy without a destination name passes.
    run([&] { return client_->service_doc_get_list(user_box(" 1 ")); });
    EXPECT_EQ(last_request().value("BoxNumber"), " 1 ");
    // A number above 0 means only that the call was accepted; the outcome is not waited for.
    EXPECT_GT(client_->service_doc_get_list(user_box("")), 0);
    EXPECT_GT(client_->service_doc_copy(user_box(), user_box("2"), false, "a", nullptr), 0);
    EXPECT_GT(client_->service_fax_send_box_modify(false), 0);
}

// A plain TEST, without emulator or a started client: the checks need only the object itself.
TEST(DownloadChecksTest, RefuseBadArgumentsWithTheirLine) {
    // The argument checks of the operations that are not offered yet.
    MfpSoapClient owner;
    // The checks belong to the implementation object, reached through the access class. The
    // reference is into owner, which has to outlive it.
    MfpSoapClientAccess::Impl& client = MfpSoapClientAccess::impl(owner);
    const std::vector<std::string> names;
    // The row "download bad box" has a bad number and image type 0 as well, yet expects only the
    // BoxNumber line: the box is checked first and the first failure ends the check.
    struct Case {
        const char* what;
        std::function<bool()> check;
        const char* error;  // null: passes
    } cases[] = {
        {"download ok",
         [&] {
             return client.check_param_service_doc_download(user_box(), IMAGE_TYPE_PDF, "a", 0);
         },
         nullptr},
        {"download type 0",
         [&] { return client.check_param_service_doc_download(user_box(), 0, "a", 1); },
         "[ImageType] - Invalid value."},
        {"download type 5",
         [&] { return client.check_param_service_doc_download(user_box(), 5, "a", 1); },
         "[ImageType] - Not IMAGE_TYPE."},
        {"download no name",
         [&] { return client.check_param_service_doc_download(user_box(), 1, nullptr, 1); },
         "[(null)] - Is Null."},
        {"download bad box",
         [&] { return client.check_param_service_doc_download(user_box("z"), 0, "a", 1); },
         "[BoxNumber] - Includes not number charcter."},
        {"preview ok",
         [&] { return client.check_param_service_doc_get_preview(user_box(), "a", 7); }, nullptr},
        {"preview no name",
         [&] { return client.check_param_service_doc_get_preview(user_box(), nullptr, 0); },
         "[(null)] - Is Null."},
        {"thumbnail empty list",
         [&] { return client.check_param_service_doc_get_thumbnail(user_box(), &names); }, nullptr},
        {"thumbnail no list",
         [&] { return client.check_param_service_doc_get_thumbnail(user_box(), nullptr); },
         "DocumentNameList is NULL"},
    };
    for (const Case& c : cases) {
        // A new capture for each row, so that lines logged by earlier rows are not counted.
        LogCapture log;
        EXPECT_EQ(c.check(), c.error == nullptr) << c.what;
        // Stays empty for a row that must pass, so such a row also fails if the check logs any ERR
        // line.
        Strings expected;
        if (c.error) expected.push_back(std::string("Invalid parameter [") + c.error + "]");
        EXPECT_EQ(log.messages_at("ERR  "), expected) << c.what;
    }
}

}  // namespace
}  // namespace tarnwick::testing
