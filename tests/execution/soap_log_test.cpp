/*
 * Checks how message text is prepared for the log, calling the functions directly with strings,
 * without a client or a device. Passwords are masked in two ways: by element name, and by value
 * wherever a secret of the request turns up again. Received text is also cut into lines of limited
 * length, which are read back through a log capture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "execution/soap_log.h"
#include "support/log_capture.h"
#include "tarnwick/request.h"

namespace tarnwick {
namespace {

using testing::LogCapture;

// An element is masked when its local name ends in Password, with exactly that case.
// ChangePassword is therefore masked although it holds only a flag, while PasswordHint and
// password stay.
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
    // The whole text is compared, so everything outside the masked content must come back
    // unchanged.
    for (const Case& c : cases) {
        EXPECT_EQ(mask_password_elements(c.xml), c.masked) << c.xml;
    }
}

// A length that is an exact multiple gives no empty last piece: 450 bytes make one line, 451 make
// two, and an empty text writes none.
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
        // 450 is no multiple of 26, so the second piece starts with 'i', not 'a', and swapped
        // pieces show up when joined.
        for (std::size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>('a' + i % 26));
        LogCapture log;
        write_recv_log(text);
        std::vector<std::string> lines = log.messages_at("INFO ");
        ASSERT_EQ(lines.size(), c.pieces.size());
        std::string joined;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(lines[i].rfind("<<< RECV: ", 0), 0u);
            // 10 is the length of the prefix, which does not count towards the 450 bytes.
            EXPECT_EQ(lines[i].size() - 10, c.pieces[i]);
            joined += lines[i].substr(10);
        }
        EXPECT_EQ(joined, text);
    }
}

// The request's secrets are masked wherever the answer echoes them: as
// written, escaped as the XML writer escapes them, and in base64.
TEST(SoapLog, MasksTheRequestsSecretsAnywhere) {
    RequestInfo request(SERVICE_ID_BOX_REMOVE, 1, "10.0.0.5");
    request.add_param("UserName", "alice", VT_BSTR);
    // Holds characters that XML escapes. The quote may stay plain in element text but is written
    // as an entity in an attribute, and both forms must be found.
    request.add_param("UserPassword", "acc\"&<pw>", VT_BSTR);
    // If this value counted as a secret, each "true" in an answer would be masked.
    request.add_param("ChangePassword", "true", VT_BSTR);
    request.add_param(
        "Empty"
        "Password",
        "", VT_BSTR);
    // The password sits in a child, so the secrets have to be gathered from nested parameters as
    // well.
    SoapParam list("BoxList", "", VT_BSTR);
    list.add_child("BoxPassword", "box-0042", VT_BSTR);
    request.add_param(list);
    const std::vector<std::string> secrets = request_secrets(request, nullptr);

    struct Case {
        const char* text;
        const char* masked;
    } cases[] = {
        {"<Note>acc\"&amp;&lt;pw&gt;</Note>", "<Note>****</Note>"},
        {"<a n=\"acc&quot;&amp;&lt;pw&gt;\"/>", "<a n=\"****\"/>"},
        {"<Echo>box-0042 and box-0042</Echo>", "<Echo>**** and ****</Echo>"},
        {"<B64>Ym94LTAwNDI=</B64>", "<B64>****</B64>"},
        // The flag and the user name are no secrets.
        {"<ChangePassword>true</ChangePassword><U>alice</U>",
         "<ChangePassword>true</ChangePassword><U>alice</U>"},
    };
    for (const Case& c : cases) {
        // A copy is needed because the masking changes the string in place.
        std::string text = c.text;
        mask_secrets(text, secrets);
        EXPECT_EQ(text, c.masked);
    }
}

}  // namespace
}  // namespace tarnwick
