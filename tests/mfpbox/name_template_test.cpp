// The names sync gives stored documents, from the device's texts.

#include "sync/name_template.h"

#include <gtest/gtest.h>

#include "base/exit_code.h"

namespace mfpbox::sync {
namespace {

// Each row pairs a raw text with the one path component it must become. Only the first dot of a
// name is replaced, so ".." gives "_." and "..\\..\\x" gives "_._.._x", while an empty text still
// yields "_".
TEST(NameTemplate, DeviceTextsBecomeOneSafeBoundedName) {
    // 199 bytes plus a two-byte letter make 201. The expected result drops the whole letter
    // instead of leaving half of it. The long .pdf row keeps its extension: 196 + 4 = 200 bytes.
    const std::string utf8_at_edge = std::string(199, 'x') + "\xC3\xA9";  // é across the bound
    struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"report", "report"},
        {"a/b", "a_b"},
        {"..\\..\\x", "_._.._x"},
        {"..", "_."},
        {".", "_"},
        {".mfpbox-tmp-1", "_mfpbox-tmp-1"},
        {"", "_"},
        {std::string("nul\0byte", 8), "nul_byte"},
        {"bell\a del\x7f", "bell_ del_"},
        {std::string(300, 'x') + ".pdf", std::string(196, 'x') + ".pdf"},
        {utf8_at_edge, std::string(199, 'x')},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NameTemplate::safe_component(c.name), c.expected) << c.name;
        EXPECT_LE(NameTemplate::safe_component(c.name).size(), NameTemplate::kMaxBytes);
    }
}

TEST(NameTemplate, FieldsAndClashNumbers) {
    const NameFields fields{"user/1", "scan/01", "2024-01-02T03:04:05", 3};
    EXPECT_EQ(NameTemplate("{name}.pdf").render(fields), "scan_01.pdf");
    EXPECT_EQ(NameTemplate("{box} {name} {pages} {date}").render(fields),
              "user_1 scan_01 3 2024-01-02_03-04-05");
    EXPECT_EQ(NameTemplate::numbered("a.pdf", 1), "a.pdf");
    EXPECT_EQ(NameTemplate::numbered("a.pdf", 2), "a-2.pdf");
    EXPECT_EQ(NameTemplate::numbered("folder", 3), "folder-3");
    for (const char* bad : {"{title}.pdf", "{name", "name}", "", "{date:}", "{Date}"}) {
        EXPECT_THROW(NameTemplate{bad}, CommandError) << bad;
    }
}

// Dates in the forms devices send, in the default form and in strftime
// formats; what cannot be read is kept, without the colons shares refuse.
TEST(NameTemplate, DatesFollowTheirFormat) {
    struct {
        const char* date;
        const char* format;
        const char* expected;
    } cases[] = {
        {"2024-05-06T07:08:09", NameTemplate::kDateFormat, "2024-05-06_07-08-09"},
        {"2026/12/01 10:00:00", NameTemplate::kDateFormat, "2026-12-01_10-00-00"},
        {"2024-05-06T07:08:09.250+09:00", "%Y%m%d", "20240506"},
        {"2024-05-06T07:08:09", "%d.%m.%Y %Hh%M", "06.05.2024 07h08"},
        {"2024-05-06T07:08:09", "%Y/%m", "2024/05"},
        {"yesterday 10:30", NameTemplate::kDateFormat, "yesterday 10-30"},
        {"2024-13-06T07:08:09", "%Y", "2024-13-06T07-08-09"},
        {"", "%Y", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_save_date(c.date, c.format), c.expected) << c.date << " " << c.format;
    }
    const NameFields fields{"user/1", "scan", "2024-05-06T07:08:09", 1};
    // A / from a format is part of a value: it never makes a folder.
    EXPECT_EQ(NameTemplate("{date:%Y/%m} {name}.pdf").render(fields), "2024_05 scan.pdf");
    EXPECT_EQ(NameTemplate("{date:%Y-%m-%d} {name}").render(fields), "2024-05-06 scan");
}

}  // namespace
}  // namespace mfpbox::sync
