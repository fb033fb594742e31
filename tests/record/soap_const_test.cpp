/*
 * Pins down the conversions between the box, security and image enumerations and their words, in
 * both directions. Going from value to word, anything outside a table gives "unknown"; going from
 * word to value, anything not matched exactly gives the UNKNOWN member.
 */
#include <gtest/gtest.h>

#include <climits>

#include "tarnwick/record.h"

namespace tarnwick {
namespace {

// One integer is put through all three tables, which differ in length. The value 3 is "fax_box"
// and "JPG" but already "unknown" as a security mode, whose words end at 2. The value 5 is the
// first one past the end of the other two.
TEST(SoapConstTest, ValueToTextIncludingValuesOutsideTheEnumeration) {
    struct {
        int value;
        const char* box;
        const char* security;
        const char* image;
    } cases[] = {
        {0, "unknown", "unknown", "unknown"},       {1, "all", "private", "TIFF"},
        {2, "user_box", "public", "PDF"},           {3, "fax_box", "unknown", "JPG"},
        {4, "fax_polling_box", "unknown", "PNG"},   {5, "unknown", "unknown", "unknown"},
        {-1, "unknown", "unknown", "unknown"},      {INT_MAX, "unknown", "unknown", "unknown"},
        {INT_MIN, "unknown", "unknown", "unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(SoapConst::get_box_type_str(static_cast<BOX_TYPE>(c.value)), c.box) << c.value;
        EXPECT_STREQ(SoapConst::get_security_mode_str(static_cast<SECURITY_MODE>(c.value)),
                     c.security)
            << c.value;
        EXPECT_STREQ(SoapConst::get_image_type_str(static_cast<IMAGE_TYPE>(c.value)), c.image)
            << c.value;
    }
    // One constant serves every table's 0.
    EXPECT_EQ(SoapConst::get_box_type_str(BOX_TYPE_UNKNOWN),
              SoapConst::get_security_mode_str(SECURITY_MODE_UNKNOWN));
    // EXPECT_EQ on character pointers compares addresses, not text, so this holds only when both
    // functions return the same constant.
    EXPECT_EQ(SoapConst::get_box_type_str(BOX_TYPE_UNKNOWN),
              SoapConst::get_image_type_str(IMAGE_TYPE_UNKNOWN));
}

// Case, a trailing blank, a partial word ("fax") and a near spelling ("JPEG") all fail to match.
// The word "private" belongs to the security modes and therefore matches neither table here. A
// null pointer is accepted and treated like an unmatched word.
TEST(SoapConstTest, TextToValueIsExact) {
    struct {
        const char* text;
        BOX_TYPE box;
        IMAGE_TYPE image;
    } cases[] = {
        {nullptr, BOX_TYPE_UNKNOWN, IMAGE_TYPE_UNKNOWN},
        {"", BOX_TYPE_UNKNOWN, IMAGE_TYPE_UNKNOWN},
        {"unknown", BOX_TYPE_UNKNOWN, IMAGE_TYPE_UNKNOWN},
        {"all", BOX_TYPE_ALL, IMAGE_TYPE_UNKNOWN},
        {"user_box", BOX_TYPE_USER, IMAGE_TYPE_UNKNOWN},
        {"fax_box", BOX_TYPE_FAX, IMAGE_TYPE_UNKNOWN},
        {"fax_polling_box", BOX_TYPE_FAX_POLLING, IMAGE_TYPE_UNKNOWN},
        {"USER_BOX", BOX_TYPE_UNKNOWN, IMAGE_TYPE_UNKNOWN},
        {"user_box ", BOX_TYPE_UNKNOWN, IMAGE_TYPE_UNKNOWN},
        {"fax", BOX_TYPE_UNKNOWN, IMAGE_TYPE_UNKNOWN},
        {"private", BOX_TYPE_UNKNOWN, IMAGE_TYPE_UNKNOWN},
        {"TIFF", BOX_TYPE_UNKNOWN, IMAGE_TYPE_TIFF},
        {"PDF", BOX_TYPE_UNKNOWN, IMAGE_TYPE_PDF},
        {"JPG", BOX_TYPE_UNKNOWN, IMAGE_TYPE_JPG},
        {"PNG", BOX_TYPE_UNKNOWN, IMAGE_TYPE_PNG},
        {"png", BOX_TYPE_UNKNOWN, IMAGE_TYPE_UNKNOWN},
        {"PNG ", BOX_TYPE_UNKNOWN, IMAGE_TYPE_UNKNOWN},
        {"JPEG", BOX_TYPE_UNKNOWN, IMAGE_TYPE_UNKNOWN},
    };
    for (const auto& c : cases) {
        // Streaming a null character pointer into a message is undefined, so the null row gets a
        // printable label.
        const char* shown = c.text ? c.text : "(null)";
        EXPECT_EQ(SoapConst::get_box_type(c.text), c.box) << shown;
        EXPECT_EQ(SoapConst::get_image_type(c.text), c.image) << shown;
    }
}

}  // namespace
}  // namespace tarnwick
