#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "network/ipv4_text.h"
#include "network/system_network_source.h"

namespace tarnwick::testing {

// System sources as a test sets them; counts the proxy queries.
class FakeNetworkSource : public SystemNetworkSource {
  public:
    std::optional<std::string> proxy;
    std::optional<std::string> exceptions;
    std::vector<Interface> interface_list;
    int proxy_error = 0;      // non-zero: the proxy query fails with it
    int interface_error = 0;  // non-zero: the interface query fails with it
    int proxy_queries = 0;

    bool proxy_text(std::optional<std::string>& text, int& error) override {
        ++proxy_queries;
        error = proxy_error;
        text = proxy;
        return proxy_error == 0;
    }
    std::optional<std::string> exception_text() override { return exceptions; }
    bool interfaces(std::vector<Interface>& list, int& error) override {
        error = interface_error;
        list = interface_error == 0 ? interface_list : std::vector<Interface>{};
        return interface_error == 0;
    }

    void add_interface(const char* ip, const char* mask) {
        interface_list.push_back(Interface{ipv4_from_text(ip), ipv4_from_text(mask)});
    }
};

// Sets (or, with null, unsets) an environment variable for its lifetime.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = std::string(old);
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// Clears all four proxy variables for its lifetime.
struct NoProxyEnv {
    ScopedEnv a{"http_proxy", nullptr};
    ScopedEnv b{"HTTP_PROXY", nullptr};
    ScopedEnv c{"no_proxy", nullptr};
    ScopedEnv d{"NO_PROXY", nullptr};
};

}  // namespace tarnwick::testing
