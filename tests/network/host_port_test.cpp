/*
 * Runs HostPort::parse over a table of server texts and compares the error, then for accepted
 * texts the host, the port and the way back through text().
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "network/host_port.h"

namespace tarnwick {
namespace {

using Error = HostPort::Error;

TEST(HostPort, ReadsAServerAndNothingElse) {
    struct Case {
        const char* text;
        Error error;
        const char* host;
        unsigned int port;
    };
    // Port 0 means that the text names no port, so an explicit "h:0" is refused instead of looking
    // the same.
    const Case cases[] = {
        {"printer", Error::NONE, "printer", 0},
        {"printer.example:8080", Error::NONE, "printer.example", 8080},
        {"my_printer-2:1", Error::NONE, "my_printer-2", 1},
        // Digits and dots stay as written, though libcurl reads 1.0.0.2.
        {"1.2:99", Error::NONE, "1.2", 99},
        {"999.1.1.1", Error::NONE, "999.1.1.1", 0},
        {"h:65535", Error::NONE, "h", 65535},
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
        {"[::1]:80", Error::BAD_HOST, "", 0},
        {"h:", Error::BAD_PORT, "", 0},
        {"h:0", Error::BAD_PORT, "", 0},
        {"h:65536", Error::BAD_PORT, "", 0},
        {"h:8x", Error::BAD_PORT, "", 0},
        {"h:1:2", Error::BAD_PORT, "", 0},
        {"::1", Error::BAD_PORT, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HostPort named;
        ASSERT_EQ(HostPort::parse(c.text, named), c.error);
        // A refused row ends here: its empty host and zero port are placeholders that are not
        // compared.
        if (c.error != Error::NONE) continue;
        EXPECT_EQ(named.host, c.host);
        EXPECT_EQ(named.port, c.port);
        // The round trip must not invent a port: "printer" comes back without ":0".
        EXPECT_EQ(named.text(), c.text);
    }
    // A DNS name has at most 253 characters, so 254 is the first length beyond it.
    EXPECT_EQ(HostPort::parse(std::string(254, 'a'), *std::make_unique<HostPort>()),
              Error::BAD_HOST);
}

}  // namespace
}  // namespace tarnwick
