/*
 * Checks the configuration an MfpSoapClient holds before any service runs: server address,
 * account, SOAP namespace, download directory and timings. Tests call a setter on a fresh client,
 * then read the outcome back through the getters and, where messages matter, through a LogCapture
 * that must exist before the call under test. Tables of cases drive the larger tests, and a scoped
 * trace names the row that failed. One test swaps in its own name lookup, which is shared state
 * and has to be cleared before the test can return.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/name_lookup.h"
#include "support/log_capture.h"
#include "tarnwick/client.h"

namespace tarnwick {
namespace {

using testing::LogCapture;

// A label longer than 63 bytes: the resolver refuses the name itself, so the
// lookup fails without a query leaving the machine.
const std::string kUnresolvable = std::string(64, 'a') + ".test";

// The defaults a caller sees before calling a setter. EXPECT_STREQ tells a null pointer from "",
// so the text getters must return an empty string here, not null.
TEST(MfpSoapClientConfig, FreshClientIsEmpty) {
    MfpSoapClient client;
    EXPECT_STREQ(client.get_server().get_host(), "");
    EXPECT_STREQ(client.get_server().get_ip(), "");
    EXPECT_FALSE(client.get_server().get_ssl_mode());
    EXPECT_FALSE(client.get_server().is_valid());
    EXPECT_STREQ(client.get_soap_namespace(), "");
    EXPECT_STREQ(client.get_download_dir(), "");
    EXPECT_EQ(client.get_download_check_interval_msec(), 3000u);
    EXPECT_EQ(client.get_response_timeout_msec(), 30000u);
    EXPECT_FALSE(client.get_account().get_certification_mode());
}

// Each row passes ssl as true to a client whose flag starts false, so the flag reads true
// afterwards only if the call succeeded.
TEST(MfpSoapClientConfig, SetServerForms) {
    struct Case {
        const char* text;
        bool ok;
        // The name or address without its port and brackets, so "[::1]:8080" gives "::1"; empty
        // after a refusal.
        const char* host;  // after the call
        const char* ip;
        // 0 means that no port was given, and the endpoint then carries none. As a typed port 0 is
        // refused, and 65535 is the highest accepted.
        unsigned int port;
        // The ip, with the port appended when there is one. An IPv6 address gets brackets even
        // without a port, so "::1" becomes "[::1]".
        const char* endpoint_address;
        // Null skips the log check for that row.
        const char* log;  // a message the call writes
    };
    const Case cases[] = {
        {"192.168.0.10", true, "192.168.0.10", "192.168.0.10", 0, "192.168.0.10",
         "ServerInfo::set_host() IP[192.168.0.10]"},
        // Digits and dots are taken unchecked, as the device's address.
        {"1.2", true, "1.2", "1.2", 0, "1.2", "ServerInfo::set_host() IP[1.2]"},
        {"999.1.1.1", true, "999.1.1.1", "999.1.1.1", 0, "999.1.1.1", nullptr},
        {"127.0.0.1:8080", true, "127.0.0.1", "127.0.0.1", 8080, "127.0.0.1:8080",
         "ServerInfo::set_host() IP[127.0.0.1]"},
        {"localhost", true, "localhost", "127.0.0.1", 0, "127.0.0.1",
         "ServerInfo::set_host() Host[localhost] IP[127.0.0.1]"},
        {"localhost:65535", true, "localhost", "127.0.0.1", 65535, "127.0.0.1:65535", nullptr},
        {nullptr, false, "", "", 0, "", "MfpSoapClient::set_server(host[(null)], ssl[true])"},
        {"", false, "", "", 0, "", nullptr},
        {kUnresolvable.c_str(), false, "", "", 0, "", "unknown host."},
        {"127.0.0.1:0", false, "", "", 0, "", "invalid port."},
        {"127.0.0.1:65536", false, "", "", 0, "", "invalid port."},
        {"127.0.0.1:", false, "", "", 0, "", "invalid port."},
        {":80", false, "", "", 0, "", "invalid host."},
        // Nothing but a server: no user, path or escape reaches the endpoint.
        {"u@127.0.0.1", false, "", "", 0, "", "invalid host."},
        {"127.0.0.1/x", false, "", "", 0, "", "invalid host."},
        {"local%68ost", false, "", "", 0, "", "invalid host."},
        {"127.0.0.1:8x", false, "", "", 0, "", "invalid port."},
        // IPv6 addresses are taken as they are, no lookup; a port needs the brackets.
        {"[::1]:8080", true, "::1", "::1", 8080, "[::1]:8080", "ServerInfo::set_host() IP[::1]"},
        {"[2001:db8::5]", true, "2001:db8::5", "2001:db8::5", 0, "[2001:db8::5]",
         "ServerInfo::set_host() IP[2001:db8::5]"},
        {"::1", true, "::1", "::1", 0, "[::1]", "ServerInfo::set_host() IP[::1]"},
        {"[::1", false, "", "", 0, "", "invalid host."},
        {"[printer]:80", false, "", "", 0, "", "invalid host."},
        {"[::1]:99999", false, "", "", 0, "", "invalid port."},
        {"[::1]:", false, "", "", 0, "", "invalid port."},
        {"::1:80:x", false, "", "", 0, "", "invalid port."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        // Made anew for each row, so a message from an earlier row cannot satisfy this one.
        LogCapture log;
        MfpSoapClient client;
        EXPECT_EQ(client.set_server(c.text, true), c.ok);
        const ServerInfo& server = client.get_server();
        EXPECT_STREQ(server.get_host(), c.host);
        EXPECT_STREQ(server.get_ip(), c.ip);
        EXPECT_EQ(server.get_port(), c.port);
        EXPECT_EQ(server.get_ip_with_port(), c.endpoint_address);
        EXPECT_EQ(server.get_ssl_mode(), c.ok);
        EXPECT_EQ(server.is_valid(), c.ok);
        if (c.log != nullptr) {
            EXPECT_TRUE(log.contains(c.log)) << log.text();
        }
    }
}

TEST(MfpSoapClientConfig, ANameIsTakenAtItsIpv4AddressElseItsIpv6One) {
    struct Case {
        std::vector<std::string> found;  // what the system's lookup gives
        const char* ip;
        const char* endpoint_address;
    };
    const Case cases[] = {
        {{"2001:db8::5"}, "2001:db8::5", "[2001:db8::5]:8080"},
        {{"2001:db8::5", "10.0.0.5"}, "10.0.0.5", "10.0.0.5:8080"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ip);
        // Answers only to the bare name. If the port were still attached, as in "printer6:8080",
        // the list would be empty and no address would be found.
        set_name_lookup([&c](const std::string& name) {
            return name == "printer6" ? c.found : std::vector<std::string>{};
        });
        LogCapture log;
        MfpSoapClient client;
        const bool ok = client.set_server("printer6:8080", false);
        // Cleared before the assertion below, because a failing ASSERT_TRUE returns from the test
        // at once and would leave behind a lookup that refers to the dead local c.
        set_name_lookup(nullptr);
        ASSERT_TRUE(ok);
        EXPECT_STREQ(client.get_server().get_host(), "printer6");
        EXPECT_STREQ(client.get_server().get_ip(), c.ip);
        EXPECT_EQ(client.get_server().get_ip_with_port(), c.endpoint_address);
        EXPECT_TRUE(
            log.contains(std::string("ServerInfo::set_host() Host[printer6] IP[") + c.ip + "]"))
            << log.text();
    }
}

// The same client goes through all four failures, so the address and port of the one good call
// must outlast each of them.
TEST(MfpSoapClientConfig, FailedSetServerEmptiesHostButKeepsAddress) {
    MfpSoapClient client;
    ASSERT_TRUE(client.set_server("10.0.0.1:81", true));
    // The cast gives the list's elements one common type; a bare nullptr beside const char* would
    // not let the list's type be deduced.
    for (const char* bad : {static_cast<const char*>(nullptr), "", kUnresolvable.c_str(), "x:0"}) {
        SCOPED_TRACE(bad ? bad : "(null)");
        // Passes false where true is stored, so a failed call that still wrote the flag would show
        // below.
        EXPECT_FALSE(client.set_server(bad, false));
        EXPECT_STREQ(client.get_server().get_host(), "");
        EXPECT_EQ(client.get_server().get_ip_with_port(), "10.0.0.1:81");
        EXPECT_TRUE(client.get_server().get_ssl_mode());  // unchanged by a failure
    }
    // A later start is refused because the host is empty.
    client.set_soap_namespace("urn:x");
    // The namespace has just been set, so its absence cannot be the cause of the refusal.
    EXPECT_FALSE(client.start_service(1));
}

// Only digits and dots make a text an address here, so "1.2" is no hostname while "10.0.0.x" is.
// "::1" counts as a hostname too, although set_server takes it as an address without a lookup.
// Null and empty texts give false.
TEST(MfpSoapClientConfig, IsHostname) {
    struct Case {
        const char* text;
        bool hostname;
    };
    const Case cases[] = {{"printer", true}, {"10.0.0.1", false}, {"1.2", false}, {"", false},
                          {nullptr, false},  {"10.0.0.x", true},  {"::1", true}};
    for (const Case& c : cases) {
        EXPECT_EQ(ServerInfo::is_hostname(c.text), c.hostname) << (c.text ? c.text : "(null)");
    }
}

TEST(MfpSoapClientConfig, SetAccount) {
    struct Case {
        bool cert;
        const char* user;
        const char* pass;
        bool ok;
        // Empty while certification is off, whatever was passed.
        const char* user_sent;  // get_user() afterwards
        const char* pass_sent;
        const char* error;  // the ERR message, when refused
    };
    // Empty texts are accepted and only null is refused; a refusal leaves the earlier pair, "keep"
    // and "kept", in place.
    const Case cases[] = {
        {true, "alice", "secret", true, "alice", "secret", nullptr},
        // Stored, but a request carries empty texts while login is off.
        {false, "alice", "secret", true, "", "", nullptr},
        {true, "", "", true, "", "", nullptr},
        {true, nullptr, "secret", false, "keep", "kept", "Account invalid : [UserName] - Is Null."},
        {true, "alice", nullptr, false, "keep", "kept",
         "Account invalid : [UserPassword] - Is Null."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user ? c.user : "(null)") + "/" + (c.pass ? "pass" : "(null)"));
        MfpSoapClient client;
        ASSERT_TRUE(client.set_account(true, "keep", "kept"));
        // Starts after the first set_account, so only the lines of the call under test are
        // examined.
        LogCapture log;
        EXPECT_EQ(client.set_account(c.cert, c.user, c.pass), c.ok);
        EXPECT_STREQ(client.get_account().get_user(), c.user_sent);
        EXPECT_STREQ(client.get_account().get_pass(), c.pass_sent);
        if (c.error != nullptr) {
            // Compares the whole list, so a second error line would fail as well. The level label
            // includes its two trailing spaces.
            EXPECT_EQ(log.messages_at("ERR  "), std::vector<std::string>{c.error});
        }
        // The password is never written, only its mask.
        EXPECT_FALSE(log.contains("secret"));
        // Expected in every row, even for a null or empty password, so the mask does not reveal
        // whether one was given.
        EXPECT_TRUE(log.contains("pass[****]"));
    }
}

// The host is checked before the namespace: with both missing, the only error is the one about the
// hostname.
TEST(MfpSoapClientConfig, StartServiceRefusesIncompleteConfiguration) {
    struct Case {
        // Null here, as for ns, means the setter is not called at all.
        const char* host;
        const char* ns;
        const char* error;
    };
    const Case cases[] = {
        {nullptr, nullptr, "Can't StartService: hostname is empty."},
        {nullptr, "urn:x", "Can't StartService: hostname is empty."},
        {"127.0.0.1", nullptr, "Can't StartService: SOAP-NAMESPACE is empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host ? c.host : "-") + " " + (c.ns ? c.ns : "-"));
        MfpSoapClient client;
        if (c.host) {
            ASSERT_TRUE(client.set_server(c.host, false));
        }
        if (c.ns) client.set_soap_namespace(c.ns);
        LogCapture log;
        EXPECT_FALSE(client.start_service(1));
        EXPECT_EQ(log.messages_at("ERR  "), std::vector<std::string>{c.error});
        // Without a started service a request gets -1 in place of a request number.
        EXPECT_EQ(client.service_user_get_list(), -1);
    }
}

TEST(MfpSoapClientConfig, TextSettersStoreNullAsEmpty) {
    MfpSoapClient client;
    LogCapture log;
    client.set_soap_namespace(nullptr);
    client.set_download_dir(nullptr);
    EXPECT_STREQ(client.get_soap_namespace(), "");
    EXPECT_STREQ(client.get_download_dir(), "");
    // The log shows the argument as it was passed, "(null)", while the stored value is "".
    EXPECT_TRUE(log.has_message("MfpSoapClient::set_soap_namespace((null))"));
    EXPECT_TRUE(log.has_message("MfpSoapClient::set_download_dir((null))"));
    // Zero is kept as given and does not fall back to the default of 3000.
    client.set_download_check_interval_msec(0);
    EXPECT_EQ(client.get_download_check_interval_msec(), 0u);
}

}  // namespace
}  // namespace tarnwick
