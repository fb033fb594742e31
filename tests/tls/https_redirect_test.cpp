// A file transfer over https follows redirects only over https on the same
// server: a device cannot send it back to plain http.

#include <gtest/gtest.h>

#include <string>

#include "network/http_connection.h"

namespace tarnwick::testing {
namespace {

// Resolves one Location value per row against the URL of "/start" on a parsed server, and checks
// both the decision and the resulting URL. A path keeps the server's scheme and port, while a full
// URL must match them.
TEST(HttpsRedirect, OnlyHttpsOnTheSameServerIsFollowed) {
    struct Case {
        const char* server;
        bool https;
        const char* location;
        const char* target;  // "" when refused
    };
    const Case cases[] = {
        {"printer", true, "/page.pdf", "https://printer/page.pdf"},
        {"printer", true, "https://printer:443/page.pdf", "https://printer:443/page.pdf"},
        {"printer", true, "http://printer/page.pdf", ""},
        {"printer", true, "http://printer:443/page.pdf", ""},
        {"printer", true, "https://printer:8443/page.pdf", ""},
        {"printer:8443", true, "/page.pdf", "https://printer:8443/page.pdf"},
        {"printer:8443", true, "http://printer:8443/page.pdf", ""},
        {"printer", false, "https://printer/page.pdf", ""},
        {"printer", false, "/page.pdf", "http://printer/page.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.server) + (c.https ? " https " : " http ") + c.location);
        HttpConnection server;
        std::string error;
        ASSERT_TRUE(HttpConnection::parse(c.server, server, error)) << error;
        // Set before url_for(), whose result must already carry the chosen scheme.
        server.set_https(c.https);
        const std::string base = server.url_for("/start");
        EXPECT_EQ(base.rfind(c.https ? "https://" : "http://", 0), 0u) << base;
        std::string target;
        EXPECT_EQ(server.follow(base, c.location, target), *c.target != '\0');
        if (*c.target != '\0') {
            // After a refusal the content of target is not checked.
            EXPECT_EQ(target, c.target);
        }
    }
}

}  // namespace
}  // namespace tarnwick::testing
