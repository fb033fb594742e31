#include <gtest/gtest.h>

#include <string>

#include "network/endpoint.h"
#include "network/exception_list.h"
#include "result/local_file_name.h"

// Inputs the fuzz targets (tests/fuzz) found, kept so that they stay fixed.

namespace tarnwick {
namespace {

TEST(FuzzRegression, AnEmptyNameStillNamesAnEntryInsideTheDirectory) {
    EXPECT_EQ(local_file_name("dl", ""), "dl/_");
    EXPECT_EQ(local_file_name("dl", "."), "dl/_");
    EXPECT_EQ(local_file_name("dl", ".."), "dl/_");
}

TEST(FuzzRegression, ANulByteInTheExceptionListEndsAnEntry) {
    // The length 8 is passed because the literal starts with NUL bytes, at which a plain C string
    // would end. It is split so that "\x08" does not swallow the digits after it.
    const ExceptionList list =
        ExceptionList::parse(std::string("\0\0\0\x08"
                                         "08\xcc"
                                         "0",
                                         8));
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_STREQ(list.entries[0].get_value(),
                 "\x08"
                 "08\xcc"
                 "0");
    EXPECT_EQ(list.entries[0].get_type(), NetworkAddressInfo::ADDRESS_TYPE_DOMAIN);

    // 17 is 9 for "a.example", 1 for the NUL and 7 for "<local>".
    const ExceptionList split = ExceptionList::parse(std::string("a.example\0<local>", 17));
    EXPECT_TRUE(split.bypass_local);
    ASSERT_EQ(split.entries.size(), 1u);
    EXPECT_STREQ(split.entries[0].get_value(), "a.example");
}

TEST(FuzzRegression, ANulByteInsideBracketsIsNoIpv6Address) {
    // inet_pton would read "::ffff" and stop at the NUL.
    const std::string texts[] = {std::string("[::ffff\0\0:10.0.0.5]:8080", 24),
                                 std::string("::1\0", 4), std::string("[::1\0]", 6)};
    for (const std::string& text : texts) {
        Endpoint named;
        EXPECT_NE(Endpoint::parse_server(text, named), Endpoint::Error::NONE);
    }
    EXPECT_FALSE(is_ipv6_literal(std::string("::1\0", 4)));
}

}  // namespace
}  // namespace tarnwick
