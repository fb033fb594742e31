#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/endpoint.h"
#include "network/name_lookup.h"

namespace tarnwick {
namespace {

using Error = Endpoint::Error;
using Scheme = Endpoint::Scheme;

TEST(Endpoint, ReadsAServerAndNothingElse) {
    struct Case {
        std::string text;
        Error error;
        const char* host;
        unsigned int port;
    };
    const Case cases[] = {
        {"printer", Error::NONE, "printer", 0},
        {"printer.example:8080", Error::NONE, "printer.example", 8080},
        {"my_printer-2:1", Error::NONE, "my_printer-2", 1},
        // Digits and dots stay as written, though libcurl reads 1.0.0.2.
        {"1.2:99", Error::NONE, "1.2", 99},
        {"999.1.1.1", Error::NONE, "999.1.1.1", 0},
        {"h:65535", Error::NONE, "h", 65535},
        {"[::1]:80", Error::NONE, "::1", 80},
        {"[2001:db8::5]", Error::NONE, "2001:db8::5", 0},
        {"[::ffff:10.0.0.5]:8080", Error::NONE, "::ffff:10.0.0.5", 8080},
        // Without brackets an IPv6 address has no port: all of it is the address.
        {"::1", Error::NONE, "::1", 0},
        {"2001:db8::5", Error::NONE, "2001:db8::5", 0},
        {"", Error::BAD_HOST, "", 0},
        {":80", Error::BAD_HOST, "", 0},
        {"u@h", Error::BAD_HOST, "", 0},
        {"u:p@h:80", Error::BAD_HOST, "", 0},
        {"h/x", Error::BAD_HOST, "", 0},
        {"h?x", Error::BAD_HOST, "", 0},
        {"h#x", Error::BAD_HOST, "", 0},
        {"h x", Error::BAD_HOST, "", 0},
        {"a%41", Error::BAD_HOST, "", 0},    // libcurl would read "aA"
        {"0x7f.1", Error::BAD_HOST, "", 0},  // libcurl would read 127.0.0.1
        {"[::1", Error::BAD_HOST, "", 0},
        {"[]", Error::BAD_HOST, "", 0},
        {"[]:80", Error::BAD_HOST, "", 0},
        {"[printer]:80", Error::BAD_HOST, "", 0},
        {"[10.0.0.5]", Error::BAD_HOST, "", 0},
        {"[::1]x", Error::BAD_HOST, "", 0},
        {"[::1]]:80", Error::BAD_HOST, "", 0},
        {"[[::1]]", Error::BAD_HOST, "", 0},
        {"[fe80::1%25eth0]:80", Error::BAD_HOST, "", 0},  // zone ids are not taken
        {"[::1]/x", Error::BAD_HOST, "", 0},
        // Bytes a C text ends at, or a line ends at: found by the fuzzer.
        {std::string("[::ffff\0\0:10.0.0.5]:8080", 24), Error::BAD_HOST, "", 0},
        {std::string("h\0x:80", 6), Error::BAD_HOST, "", 0},
        {"h\n:80", Error::BAD_HOST, "", 0},
        {"\xc6\xf2%", Error::BAD_HOST, "", 0},
        {"u@[::1]:80", Error::BAD_HOST, "", 0},
        {"::1]:80", Error::BAD_PORT, "", 0},
        {"h:", Error::BAD_PORT, "", 0},
        {"h:0", Error::BAD_PORT, "", 0},
        {"h:65536", Error::BAD_PORT, "", 0},
        {"h:8x", Error::BAD_PORT, "", 0},
        {"h:1:2", Error::BAD_PORT, "", 0},
        {"[::1]:", Error::BAD_PORT, "", 0},
        {"[::1]:0", Error::BAD_PORT, "", 0},
        {"[::1]:99999", Error::BAD_PORT, "", 0},
        {"[::1]:+80", Error::BAD_PORT, "", 0},
        {"[::1]:8 0", Error::BAD_PORT, "", 0},
        {"[::1]:000080", Error::BAD_PORT, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Endpoint named;
        ASSERT_EQ(Endpoint::parse_server(c.text, named), c.error);
        if (c.error != Error::NONE) continue;
        EXPECT_EQ(named.host(), c.host);
        EXPECT_EQ(named.port(), c.port);
        EXPECT_EQ(named.is_ipv6_host(), std::string(c.host).find(':') != std::string::npos);
        // Printed back, it reads as the same server.
        Endpoint again;
        ASSERT_EQ(Endpoint::parse_server(named.authority(), again), Error::NONE);
        EXPECT_EQ(again.host(), named.host());
        EXPECT_EQ(again.port(), named.port());
    }
    Endpoint ignored;
    EXPECT_EQ(Endpoint::parse_server(std::string(254, 'a'), ignored), Error::BAD_HOST);
}

TEST(Endpoint, PrintsUrlsWithBracketsAndTheDialledHost) {
    struct Case {
        Scheme scheme;
        const char* host;
        const char* address;
        unsigned int port;
        const char* url;
        const char* authority;
    };
    const Case cases[] = {
        {Scheme::HTTP, "10.0.0.5", "10.0.0.5", 0, "http://10.0.0.5/SOAP/BoxService", "10.0.0.5"},
        // Plain http dials the resolved address, https the name (its certificate's).
        {Scheme::HTTP, "printer", "10.0.0.5", 81, "http://10.0.0.5:81/SOAP/BoxService",
         "printer:81"},
        {Scheme::HTTPS, "printer", "10.0.0.5", 0, "https://printer/SOAP/BoxService", "printer"},
        {Scheme::HTTP, "printer6", "2001:db8::5", 8080, "http://[2001:db8::5]:8080/SOAP/BoxService",
         "printer6:8080"},
        {Scheme::HTTPS, "::1", "::1", 8443, "https://[::1]:8443/SOAP/BoxService", "[::1]:8443"},
        {Scheme::HTTP, "h", "", 0, "http://h/SOAP/BoxService", "h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Endpoint e(c.scheme, c.host, c.port, kBoxServicePath);
        e.set_address(c.address);
        EXPECT_EQ(e.url(), c.url);
        EXPECT_EQ(e.authority(), c.authority);
        EXPECT_EQ(e.effective_port(),
                  c.port != 0 ? c.port : (c.scheme == Scheme::HTTPS ? 443u : 80u));
    }
}

TEST(Endpoint, ReadsTheUrlsItPrints) {
    struct Case {
        const char* url;
        bool ok;
        Scheme scheme;
        const char* host;
        unsigned int port;
        const char* path;
    };
    const Case cases[] = {
        {"http://10.0.0.5/SOAP/BoxService", true, Scheme::HTTP, "10.0.0.5", 0, "/SOAP/BoxService"},
        {"https://printer:8443/SOAP/BoxService", true, Scheme::HTTPS, "printer", 8443,
         "/SOAP/BoxService"},
        {"http://[::1]:8080/x?y=1", true, Scheme::HTTP, "::1", 8080, "/x?y=1"},
        {"http://[2001:db8::5]", true, Scheme::HTTP, "2001:db8::5", 0, "/"},
        {"HTTP://printer/", false, Scheme::HTTP, "", 0, ""},
        {"ftp://printer/", false, Scheme::HTTP, "", 0, ""},
        {"printer/SOAP", false, Scheme::HTTP, "", 0, ""},
        {"http://u:p@printer/", false, Scheme::HTTP, "", 0, ""},
        {"http:///SOAP/BoxService", false, Scheme::HTTP, "", 0, ""},
        {"http://[::1/", false, Scheme::HTTP, "", 0, ""},
        {"http://[::1]:99999/", false, Scheme::HTTP, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Endpoint e;
        ASSERT_EQ(Endpoint::parse_url(c.url, e), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(e.scheme(), c.scheme);
        EXPECT_EQ(e.host(), c.host);
        EXPECT_EQ(e.port(), c.port);
        EXPECT_EQ(e.path(), c.path);
    }
}

TEST(Endpoint, SplitsTheProxySettingAtItsFirstColonOrAfterItsBrackets) {
    struct Case {
        const char* text;
        const char* proxy;
        const char* port;
    };
    const Case cases[] = {
        {"proxy.example:8080", "proxy.example", "8080"},
        {"proxy.example", "proxy.example", "80"},
        {"proxy.example:", "proxy.example", "80"},
        {"a:b:c", "a", "b:c"},
        {"[::1]:3128", "[::1]", "3128"},
        {"[::1]", "[::1]", "80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string proxy;
        std::string port;
        split_proxy_setting(c.text, proxy, port);
        EXPECT_EQ(proxy, c.proxy);
        EXPECT_EQ(port, c.port);
    }
}

TEST(NameLookup, TakesTheFirstIpv4AddressElseTheFirstIpv6) {
    struct Case {
        std::vector<std::string> found;
        const char* address;  // null: unknown
    };
    const Case cases[] = {
        {{"10.0.0.5", "10.0.0.6"}, "10.0.0.5"},
        {{"2001:db8::5", "10.0.0.5"}, "10.0.0.5"},
        {{"2001:db8::5", "2001:db8::6"}, "2001:db8::5"},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        set_name_lookup([&c](const std::string&) { return c.found; });
        const auto address = lookup_address("printer");
        if (c.address == nullptr) {
            EXPECT_FALSE(address.has_value());
        } else {
            ASSERT_TRUE(address.has_value());
            EXPECT_EQ(*address, c.address);
        }
    }
    set_name_lookup(nullptr);
    // The system's own: localhost has an IPv4 address.
    EXPECT_EQ(lookup_address("localhost").value_or(""), "127.0.0.1");
}

}  // namespace
}  // namespace tarnwick
