#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "network/env_network_source.h"
#include "network/fake_network_source.h"
#include "network/ipv4_text.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "tarnwick/network.h"

namespace tarnwick {
namespace {

using testing::LogCapture;
using testing::NoProxyEnv;
using testing::ScopedEnv;

TEST(EnvNetworkSource, StripsSchemeCredentialsAndPath) {
    struct Case {
        const char* value;
        const char* expected;  // null: no proxy
    };
    const Case cases[] = {
        {"http://user:secret@proxy.example:3128/", "proxy.example:3128"},
        {"proxy.example:3128", "proxy.example:3128"},
        {"proxy.example", "proxy.example"},
        {"HTTP://proxy.example:8080", "proxy.example:8080"},
        {"http://proxy.example:8080/some/path?x=1", "proxy.example:8080"},
        {"user@proxy.example:1", "proxy.example:1"},
        {"http://us@r:p/ss@w@rd@proxy.example:3128", "proxy.example:3128"},
        {" proxy.example:3128\n", "proxy.example:3128"},
        {"http://user:secret@[::1]:3128/", "[::1]:3128"},
        {"[2001:db8::1]", "[2001:db8::1]"},
        {"http://", nullptr},
        {"http://user:secret@/", nullptr},
        {"   ", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto text = EnvNetworkSource::strip_proxy_url(c.value);
        if (c.expected == nullptr) {
            EXPECT_FALSE(text.has_value()) << *text;
        } else {
            ASSERT_TRUE(text.has_value());
            EXPECT_EQ(*text, c.expected);
        }
    }
}

TEST(EnvNetworkSource, LowerCaseVariablesComeFirst) {
    struct Case {
        const char* lower;
        const char* upper;
        const char* expected;  // null: not set
    };
    const Case cases[] = {
        {"a.example:1", "b.example:2", "a.example:1"},
        {nullptr, "b.example:2", "b.example:2"},
        {"", "b.example:2", "b.example:2"},
        {nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lower ? c.lower : "(unset)") + " / " +
                     (c.upper ? c.upper : "(unset)"));
        NoProxyEnv clean;
        ScopedEnv p1("http_proxy", c.lower), p2("HTTP_PROXY", c.upper);
        ScopedEnv n1("no_proxy", c.lower), n2("NO_PROXY", c.upper);
        EnvNetworkSource source;
        std::optional<std::string> proxy;
        int error = -1;
        EXPECT_TRUE(source.proxy_text(proxy, error));
        EXPECT_EQ(error, 0);
        const auto exceptions = source.exception_text();
        if (c.expected == nullptr) {
            EXPECT_FALSE(proxy.has_value());
            EXPECT_FALSE(exceptions.has_value());
        } else {
            EXPECT_EQ(proxy.value_or("(none)"), c.expected);
            EXPECT_EQ(exceptions.value_or("(none)"), c.expected);
        }
    }
}

TEST(EnvNetworkSource, ListsTheLoopbackInterfaceWithItsMask) {
    EnvNetworkSource source;
    std::vector<SystemNetworkSource::Interface> list;
    int error = -1;
    ASSERT_TRUE(source.interfaces(list, error));
    bool loopback = false;
    for (const auto& i : list) {
        if (i.ip == ipv4_from_text("127.0.0.1") && i.mask == ipv4_from_text("255.0.0.0")) {
            loopback = true;
        }
    }
    EXPECT_TRUE(loopback);
}

// The environment's proxy, exception list and credentials reach ProxyInfo,
// and the credentials reach no log line at any level.
TEST(EnvNetworkSource, FeedsProxyInfoWithoutLeakingCredentials) {
    const testing::RefusingPort refusing;
    const int port = refusing.port();
    const std::string value = "http://envuser:envsecret@127.0.0.1:" + std::to_string(port) + "/";
    NoProxyEnv clean;
    ScopedEnv proxy("http_proxy", value.c_str());
    ScopedEnv exceptions("no_proxy", "localhost,.corp.example");
    LogCapture log;

    ProxyInfo info;
    info.set_host("box.corp.example", "10.1.1.1");
    EXPECT_FALSE(info.is_use_proxy());
    EXPECT_STREQ(info.get_proxy(), "127.0.0.1");
    EXPECT_EQ(info.get_port(), std::to_string(port));

    info.set_host("10.1.1.1", "10.1.1.1");  // route proxy: probes the dead proxy
    EXPECT_TRUE(info.is_use_proxy());
    EXPECT_TRUE(log.has_message(
        "ProxyInfo::load_proxy_info() - proxy[127.0.0.1:" + std::to_string(port) + "]"));
    EXPECT_TRUE(log.contains("ProxyInfo::set_host() - Exception["));
    EXPECT_FALSE(log.contains("envsecret")) << log.text();
    EXPECT_FALSE(log.contains("envuser")) << log.text();
}

}  // namespace
}  // namespace tarnwick
