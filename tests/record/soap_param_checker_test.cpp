/*
 * Runs every parameter check through one table of callables and compares the result and the error
 * text. A check returns true and leaves the text untouched, or returns false and replaces it with
 * its message. Small factories wrap the checks that take a number, a handle or a box record, so a
 * row can state its input in one line. Two further tests cover the digit test on a limited length
 * and the promise that a caller's values are not altered.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tarnwick/record.h"
#include "tarnwick/soap_param_checker.h"

namespace tarnwick {
namespace {

using Check = std::function<bool(std::string&)>;

// Takes the kind as an int so that rows can build handles with kinds such as 7 that have no
// enumerator.
BoxHandle handle(int type, const char* no, const char* pass = "pw") {
    return BoxHandle(static_cast<BOX_TYPE>(type), no, pass);
}

// The kind and the security mode are plain ints for the same reason; the password is fixed, as no
// row varies it.
BoxInfo info(int type, const char* no, int security) {
    BoxInfo box(BoxPath(static_cast<BOX_TYPE>(type), no));
    box.set_security_mode(static_cast<SECURITY_MODE>(security));
    box.set_pass("pw");
    return box;
}

// The lambda copies the pointer, not the characters, so the text must outlive the table. The rows
// pass string literals or null.
Check box_number(int type, const char* no) {
    return [=](std::string& e) {
        return SoapParamChecker::check_box_number(e, static_cast<BOX_TYPE>(type), no);
    };
}

// The capture copies the handle itself, although h is a reference. That matters because the rows
// pass temporaries, which are gone before the check runs; &h is the address of the copy kept in
// the lambda.
Check box_handle(const BoxHandle& h) {
    return [=](std::string& e) { return SoapParamChecker::check_box_handle(e, &h); };
}

// Keeps its own copy of the box record in the same way.
Check box_info(const BoxInfo& b) {
    return [=](std::string& e) { return SoapParamChecker::check_box_info(e, &b); };
}

// Where several inputs are wrong, the first failing check decides the text. A handle is checked
// for kind, then number; a box record for kind, then number, then security mode. So
// info(BOX_TYPE_FAX, "1-2", 9) reports the number, although 9 is not a security mode either.
TEST(SoapParamCheckerTest, EachCheckRefusesWithItsTextAndPassesLeaveTheTextAlone) {
    // Given for kinds outside 0 to 4. The range check stops there and lets 0 through.
    const char* kNotBoxType = "[BoxType] - Not BOX_TYPE.";
    // Given for 0, which is within the range but names no real kind. The strict check refuses it
    // after the range has passed.
    const char* kBadBoxType = "[BoxType] - Invalid value.";
    // Digits with blanks around them pass, as do an empty number and one of blanks only. A sign, a
    // letter, a blank between digits or full-width digits do not. Length is no limit: thirty
    // digits pass, so the text is not converted to an int.
    const char* kBadNumber = "[BoxNumber] - Includes not number charcter.";
    const char* kNotSecurity = "[BoxType] - Not SECURITY_MODE.";
    // Security mode 0 gets this text. A default BoxInfo ends here too, which shows that its kind
    // and number pass the earlier checks.
    const char* kBadSecurity = "[BoxSecurity] - Invalid value.";
    // Image types have the same two steps: outside 0 to 4 gives this text, and 0 gives the next
    // one, from the strict check alone.
    const char* kNotImage = "[ImageType] - Not IMAGE_TYPE.";
    const char* kBadImage = "[ImageType] - Invalid value.";
    // The brackets hold the parameter name; "(null)" stands there when the caller gives none. With
    // a name, the text reads "[DocumentName] - Is Null."
    const char* kNull = "[(null)] - Is Null.";
    const char* kPass = nullptr;  // passes; the error text stays as it was
    using C = SoapParamChecker;
    struct {
        const char* what;
        // Each row holds its call ready to run, so checks with different parameters fit in one
        // table and the loop supplies only the error text.
        Check check;
        // The full message expected, or kPass. The pointer doubles as the expected result, since a
        // refusal has a text.
        const char* error;
    } cases[] = {
        {"type range -1", [](std::string& e) { return C::check_box_type_range(e, -1); },
         kNotBoxType},
        {"type range 5", [](std::string& e) { return C::check_box_type_range(e, 5); }, kNotBoxType},
        {"type range 0", [](std::string& e) { return C::check_box_type_range(e, 0); }, kPass},
        {"type range 4", [](std::string& e) { return C::check_box_type_range(e, 4); }, kPass},
        {"type -1", [](std::string& e) { return C::check_box_type(e, -1); }, kNotBoxType},
        {"type 5", [](std::string& e) { return C::check_box_type(e, 5); }, kNotBoxType},
        {"type 0", [](std::string& e) { return C::check_box_type(e, 0); }, kBadBoxType},
        {"type all", [](std::string& e) { return C::check_box_type(e, BOX_TYPE_ALL); }, kPass},
        {"type polling", [](std::string& e) { return C::check_box_type(e, 4); }, kPass},

        {"number null", box_number(BOX_TYPE_USER, nullptr), kNull},
        {"number digits", box_number(BOX_TYPE_USER, "0012"), kPass},
        {"number blanks around", box_number(BOX_TYPE_USER, " \t12\r\n\v\f "), kPass},
        {"number empty", box_number(BOX_TYPE_USER, ""), kPass},
        {"number only blanks", box_number(BOX_TYPE_USER, " \t "), kPass},
        {"number long", box_number(BOX_TYPE_USER, "123456789012345678901234567890"), kPass},
        {"number letter", box_number(BOX_TYPE_USER, "1a"), kBadNumber},
        {"number hyphen", box_number(BOX_TYPE_USER, "-1"), kBadNumber},
        {"number plus", box_number(BOX_TYPE_USER, "+1"), kBadNumber},
        {"number inner blank", box_number(BOX_TYPE_USER, "1 2"), kBadNumber},
        {"number full-width", box_number(BOX_TYPE_USER, "\xef\xbc\x91\xef\xbc\x92"), kBadNumber},
        {"number any kind", box_number(BOX_TYPE_UNKNOWN, "5"), kPass},
        {"number kind no excuse", box_number(BOX_TYPE_FAX_POLLING, "x"), kBadNumber},
        {"number as string",
         [](std::string& e) { return C::check_box_number(e, BOX_TYPE_FAX, std::string("7 ")); },
         kPass},

        {"security range -1",
         [](std::string& e) { return C::check_box_security_mode_range(e, -1); }, kNotSecurity},
        {"security range 3", [](std::string& e) { return C::check_box_security_mode_range(e, 3); },
         kNotSecurity},
        {"security range 0", [](std::string& e) { return C::check_box_security_mode_range(e, 0); },
         kPass},
        {"security 3", [](std::string& e) { return C::check_box_security_mode(e, 3); },
         kNotSecurity},
        {"security 0", [](std::string& e) { return C::check_box_security_mode(e, 0); },
         kBadSecurity},
        {"security private",
         [](std::string& e) { return C::check_box_security_mode(e, SECURITY_MODE_PRIVATE); },
         kPass},
        {"security public", [](std::string& e) { return C::check_box_security_mode(e, 2); }, kPass},

        {"image range -1", [](std::string& e) { return C::check_doc_image_type_range(e, -1); },
         kNotImage},
        {"image range 5", [](std::string& e) { return C::check_doc_image_type_range(e, 5); },
         kNotImage},
        {"image range 0", [](std::string& e) { return C::check_doc_image_type_range(e, 0); },
         kPass},
        {"image 5", [](std::string& e) { return C::check_doc_image_type(e, 5); }, kNotImage},
        {"image 0", [](std::string& e) { return C::check_doc_image_type(e, 0); }, kBadImage},
        {"image tiff", [](std::string& e) { return C::check_doc_image_type(e, 1); }, kPass},
        {"image png", [](std::string& e) { return C::check_doc_image_type(e, IMAGE_TYPE_PNG); },
         kPass},

        {"str null", [](std::string& e) { return C::check_str_is_null(e, nullptr); }, kNull},
        {"str null named",
         [](std::string& e) { return C::check_str_is_null(e, nullptr, "DocumentName"); },
         "[DocumentName] - Is Null."},
        {"str empty", [](std::string& e) { return C::check_str_is_null(e, ""); }, kPass},
        {"str text", [](std::string& e) { return C::check_str_is_null(e, "x", "Name"); }, kPass},

        {"handle null", [](std::string& e) { return C::check_box_handle(e, nullptr); },
         "BoxHandle is NULL"},
        {"handle kind 0", box_handle(handle(0, "1")), kBadBoxType},
        {"handle kind 7", box_handle(handle(7, "1")), kNotBoxType},
        {"handle kind before number", box_handle(handle(0, "x")), kBadBoxType},
        {"handle number", box_handle(handle(BOX_TYPE_FAX, "1x")), kBadNumber},
        {"handle all", box_handle(handle(BOX_TYPE_ALL, "1")), kPass},
        {"handle password unchecked", box_handle(handle(BOX_TYPE_USER, " 3 ", "%%\n")), kPass},
        {"handle by reference",
         [](std::string& e) { return C::check_box_handle(e, handle(0, "1")); }, kBadBoxType},

        {"info null", [](std::string& e) { return C::check_box_info(e, nullptr); },
         "BoxInfo is NULL"},
        {"info default", box_info(BoxInfo()), kBadSecurity},
        {"info fine", box_info(info(BOX_TYPE_USER, "12", SECURITY_MODE_PRIVATE)), kPass},
        {"info polling", box_info(info(BOX_TYPE_FAX_POLLING, "", SECURITY_MODE_PUBLIC)), kPass},
        {"info kind 0", box_info(info(0, "1", 1)), kBadBoxType},
        {"info kind -3", box_info(info(-3, "1", 1)), kNotBoxType},
        {"info kind before security", box_info(info(0, "1", 9)), kBadBoxType},
        {"info number before security", box_info(info(BOX_TYPE_FAX, "1-2", 9)), kBadNumber},
        {"info security 9", box_info(info(BOX_TYPE_FAX, "12", 9)), kNotSecurity},
        {"info by reference",
         [](std::string& e) { return C::check_box_info(e, info(BOX_TYPE_FAX, "1", 0)); },
         kBadSecurity},
    };
    for (const auto& c : cases) {
        // A non-empty start value shows both rules: a pass must keep it, and a refusal must
        // replace it rather than append to it.
        std::string error = "earlier";
        bool passed = c.check(error);
        // A pointer comparison with null, not a comparison of texts.
        EXPECT_EQ(passed, c.error == kPass) << c.what;
        EXPECT_EQ(error, c.error == kPass ? "earlier" : c.error) << c.what;
    }
}

// The length is the limit, so "12a" passes with 2 and fails with 3. A length of 0 or less passes
// without looking at the text, even when it is null; a null text with a positive length fails.
// Blanks are not skipped here, so " 1" fails although check_box_number would accept it.
TEST(SoapParamCheckerTest, StrToNumLooksAtTheFirstLengthCharactersOnly) {
    // Two characters and a terminator, used with a length of 9 to ask for more than the string
    // holds. The terminator is not a digit, so the answer is false.
    const std::string twelve = "12";
    struct {
        const char* text;
        int length;
        bool expected;
    } cases[] = {
        {"123", 3, true},           {"12a", 3, false},
        {"12a", 2, true},           {"abc", 0, true},
        {"abc", -1, true},          {nullptr, 0, true},
        {nullptr, 2, false},        {"0", 1, true},
        {"\xef\xbc\x91", 3, false}, {" 1", 2, false},
        {twelve.c_str(), 9, false},  // stops at the terminator
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SoapParamChecker::check_str_to_num(c.text, c.length), c.expected)
            << (c.text ? c.text : "(null)") << " / " << c.length;
    }
}

// Blanks around a box number are tolerated by the check but must not be trimmed from the caller's
// handle.
TEST(SoapParamCheckerTest, ChecksLeaveTheCallersValuesAsGiven) {
    BoxHandle h(BOX_TYPE_USER, " 12 ", "pw");
    std::string error;
    EXPECT_TRUE(SoapParamChecker::check_box_handle(error, h));
    EXPECT_STREQ(h.get_no(), " 12 ");
    // A pass writes nothing, so the text is still empty.
    EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace tarnwick
