/*
 * The tests turn text into address records and compare the records' fields and printed form with
 * fixed tables. NetworkAddressInfo sorts an exception entry into address, domain or unknown, and
 * for an address it also works out a net and a mask. NetworkInterfaceInfo takes its values from
 * ipv4_from_text, and results go back through ipv4_to_text so that they compare as dotted text.
 * The last test checks those two helpers by themselves, since the other tests rest on them.
 */
#include <gtest/gtest.h>

#include "network/ipv4_text.h"
#include "tarnwick/network.h"

namespace tarnwick {
namespace {

TEST(NetworkAddressInfo, ClassifiesAndReadsEntries) {
    struct Case {
        const char* text;
        NetworkAddressInfo::ADDRESS_TYPE type;
        const char* net;
        const char* mask;
    };
    const Case cases[] = {
        {nullptr, NetworkAddressInfo::ADDRESS_TYPE_UNKNOWN, "0.0.0.0", "0.0.0.0"},
        {"", NetworkAddressInfo::ADDRESS_TYPE_UNKNOWN, "0.0.0.0", "0.0.0.0"},
        {"10", NetworkAddressInfo::ADDRESS_TYPE_ADDRESS, "10.0.0.0", "255.0.0.0"},
        {"10.1", NetworkAddressInfo::ADDRESS_TYPE_ADDRESS, "10.1.0.0", "255.255.0.0"},
        {"192.168.", NetworkAddressInfo::ADDRESS_TYPE_ADDRESS, "192.168.0.0", "255.255.0.0"},
        {"10.1.2", NetworkAddressInfo::ADDRESS_TYPE_ADDRESS, "10.1.2.0", "255.255.255.0"},
        {"10.1.2.3", NetworkAddressInfo::ADDRESS_TYPE_ADDRESS, "10.1.2.3", "255.255.255.255"},
        // Fields past the fourth are ignored; each field keeps its low 8 bits.
        {"10.1.2.3.4.5", NetworkAddressInfo::ADDRESS_TYPE_ADDRESS, "10.1.2.3", "255.255.255.255"},
        {"266.1", NetworkAddressInfo::ADDRESS_TYPE_ADDRESS, "10.1.0.0", "255.255.0.0"},
        {"99999999999999999999999.1", NetworkAddressInfo::ADDRESS_TYPE_ADDRESS, "255.1.0.0",
         "255.255.0.0"},
        {"10..1", NetworkAddressInfo::ADDRESS_TYPE_ADDRESS, "10.1.0.0", "255.255.0.0"},
        {".example.com", NetworkAddressInfo::ADDRESS_TYPE_DOMAIN, "0.0.0.0", "0.0.0.0"},
        {"a10.0.0.1", NetworkAddressInfo::ADDRESS_TYPE_DOMAIN, "0.0.0.0", "0.0.0.0"},
        {"10.0.0.1a", NetworkAddressInfo::ADDRESS_TYPE_DOMAIN, "0.0.0.0", "0.0.0.0"},
        {"10.0.x.1", NetworkAddressInfo::ADDRESS_TYPE_DOMAIN, "0.0.0.0", "0.0.0.0"},
        {"10.0.0.0/8", NetworkAddressInfo::ADDRESS_TYPE_DOMAIN, "0.0.0.0", "0.0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        const NetworkAddressInfo entry(c.text);
        EXPECT_EQ(entry.get_type(), c.type);
        EXPECT_STREQ(entry.get_value(), c.text != nullptr ? c.text : "");
        EXPECT_EQ(ipv4_to_text(entry.get_net()), c.net);
        EXPECT_EQ(ipv4_to_text(entry.get_mask()), c.mask);
    }
}

TEST(NetworkAddressInfo, SetValueKeepsNetAndMaskForOtherTypes) {
    NetworkAddressInfo entry("10.1");
    // set_value sorts the new text again but rewrites net and mask only for an address. The values
    // of "10.1" therefore remain under a domain entry, and code must look at the type before it
    // uses them.
    EXPECT_EQ(entry.set_value("printer.example"), NetworkAddressInfo::ADDRESS_TYPE_DOMAIN);
    EXPECT_EQ(ipv4_to_text(entry.get_net()), "10.1.0.0");
    EXPECT_EQ(ipv4_to_text(entry.get_mask()), "255.255.0.0");
    NetworkAddressInfo copy = entry;
    EXPECT_STREQ(copy.get_value(), "printer.example");
    EXPECT_EQ(copy.get_type(), NetworkAddressInfo::ADDRESS_TYPE_DOMAIN);
}

TEST(NetworkRecords, ToString) {
    struct Case {
        // Held as a std::string so that the text outlives the temporary record that produced it.
        std::string actual;
        const char* expected;
    };
    const Case cases[] = {
        {NetworkAddressInfo("10.1").toString(),
         "NetworkAddressInfo Type[Address] Value[10.1] -> NetAddr[10.1.0.0]Mask[255.255.0.0]"},
        {NetworkAddressInfo(".example.com").toString(),
         "NetworkAddressInfo Type[Domain ] Value[.example.com]"},
        {NetworkAddressInfo().toString(), "NetworkAddressInfo Type[Unknown] Value[]"},
        {NetworkInterfaceInfo(ipv4_from_text("192.168.5.3"), ipv4_from_text("255.255.255.0"))
             .toString(),
         "NetworkInterfaceInfo IP[192.168.5.3] Mask[255.255.255.0] Net[192.168.5.0]"},
        {NetworkInterfaceInfo().toString(),
         "NetworkInterfaceInfo IP[0.0.0.0] Mask[0.0.0.0] Net[0.0.0.0]"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(Ipv4Text, ConvertsBothWaysAndInvalidTextGivesAllOnes) {
    EXPECT_EQ(ipv4_to_text(ipv4_from_text("192.168.5.20")), "192.168.5.20");
    const std::uint32_t value = ipv4_from_text("1.2.3.4");
    // Looks at the byte in memory instead of the integer, so the check holds on little-endian and
    // big-endian machines alike.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&value)[0], 1);  // network byte order
    // "1.2" is refused here, although NetworkAddressInfo accepts such a short form as a prefix.
    for (const char* bad : {"", "1.2", "999.1.1.1", "printer", "1.2.3.4:80"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ipv4_from_text(bad), 0xFFFFFFFFu);
    }
    EXPECT_EQ(ipv4_from_text(nullptr), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace tarnwick
