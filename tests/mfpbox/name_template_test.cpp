// The names sync gives stored documents, from the device's texts.

#include "sync/name_template.h"

#include <gtest/gtest.h>

#include "base/exit_code.h"

namespace mfpbox::sync {
namespace {

TEST(NameTemplate, DeviceTextsBecomeOneSafeBoundedName) {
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
              "user_1 scan_01 3 2024-01-02T03:04:05");
    EXPECT_EQ(NameTemplate::numbered("a.pdf", 1), "a.pdf");
    EXPECT_EQ(NameTemplate::numbered("a.pdf", 2), "a-2.pdf");
    EXPECT_EQ(NameTemplate::numbered("folder", 3), "folder-3");
    for (const char* bad : {"{title}.pdf", "{name", "name}", ""}) {
        EXPECT_THROW(NameTemplate{bad}, CommandError) << bad;
    }
}

}  // namespace
}  // namespace mfpbox::sync
