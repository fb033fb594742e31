#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "execution/soap_log.h"
#include "support/log_capture.h"

namespace tarnwick {
namespace {

using testing::LogCapture;

TEST(SoapLog, MasksPasswordElements) {
    struct Case {
        const char* xml;
        const char* masked;
    };
    const Case cases[] = {
        {"<a><BoxPassword>1234</BoxPassword></a>", "<a><BoxPassword>****</BoxPassword></a>"},
        {"<m:OldBoxPassword xmlns:m=\"u\">x</m:OldBoxPassword>",
         "<m:OldBoxPassword xmlns:m=\"u\">****</m:OldBoxPassword>"},
        {"<ChangePassword>true</ChangePassword>", "<ChangePassword>****</ChangePassword>"},
        // Only the local name counts; prefixes and other names stay.
        {"<Password:Name>v</Password:Name>", "<Password:Name>v</Password:Name>"},
        {"<PasswordHint>h</PasswordHint>", "<PasswordHint>h</PasswordHint>"},
        {"<password>h</password>", "<password>h</password>"},
        // Empty elements stay empty.
        {"<BoxPassword/><BoxPassword /><BoxPassword></BoxPassword>",
         "<BoxPassword/><BoxPassword /><BoxPassword></BoxPassword>"},
        // Everything inside goes, nested elements included.
        {"<P><UserPassword><x>1</x><UserPassword>2</UserPassword>3</UserPassword><y/></P>",
         "<P><UserPassword>****</UserPassword><y/></P>"},
        // A '>' inside an attribute value does not end the tag.
        {"<BoxPassword a=\"x>y\">s</BoxPassword>", "<BoxPassword a=\"x>y\">****</BoxPassword>"},
        {"<a><!-- <BoxPassword> --><BoxPassword>s</BoxPassword></a>",
         "<a><!-- <BoxPassword> --><BoxPassword>****</BoxPassword></a>"},
        {"<BoxPassword><![CDATA[</BoxPassword>]]></BoxPassword>",
         "<BoxPassword>****</BoxPassword>"},
        // Left open: masked to the end.
        {"<a><BoxPassword>secret", "<a><BoxPassword>****"},
        {"no markup", "no markup"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mask_password_elements(c.xml), c.masked) << c.xml;
    }
}

TEST(SoapLog, PiecesOf450Bytes) {
    struct Case {
        std::size_t length;
        std::vector<std::size_t> pieces;
    };
    const Case cases[] = {
        {1000, {450, 450, 100}}, {450, {450}}, {451, {450, 1}}, {1, {1}}, {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text;
        for (std::size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>('a' + i % 26));
        LogCapture log;
        write_recv_log(text);
        std::vector<std::string> lines = log.messages_at("INFO ");
        ASSERT_EQ(lines.size(), c.pieces.size());
        std::string joined;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(lines[i].rfind("<<< RECV: ", 0), 0u);
            EXPECT_EQ(lines[i].size() - 10, c.pieces[i]);
            joined += lines[i].substr(10);
        }
        EXPECT_EQ(joined, text);
    }
}

}  // namespace
}  // namespace tarnwick
