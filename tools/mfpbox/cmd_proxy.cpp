// proxy explain HOST[:PORT]

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "commands.h"
#include "exit_code.h"
#include "tarnwick/network.h"

namespace mfpbox {

namespace {

// The host of "HOST[:PORT]", and its address when the host is one: nothing
// is looked up, so a name stays unresolved.
struct NamedHost {
    std::string host;
    // Empty when the host is a name rather than an IPv4 address in dotted form.
    std::string ip;
};

NamedHost named_host(const std::string& text) {
    NamedHost named{text, ""};
    const auto colon = text.rfind(':');
    if (colon != std::string::npos && colon + 1 < text.size() &&
        std::all_of(text.begin() + static_cast<std::ptrdiff_t>(colon) + 1, text.end(),
                    [](unsigned char c) { return std::isdigit(c) != 0; })) {
        named.host = text.substr(0, colon);
    }
    in_addr address{};
    // inet_pton returns 1 only for a well-formed address, so a name leaves ip empty. The parsed
    // binary value is not used; the call serves as a test.
    if (inet_pton(AF_INET, named.host.c_str(), &address) == 1) named.ip = named.host;
    return named;
}

struct ProxyExplainCommand : Command {
    std::string host;

    void add_options(CLI::App& cmd) override {
        cmd.add_option("HOST", host, "HOST[:PORT] of the device")->required();
    }
    void run(Context& ctx) override {
        const NamedHost named = named_host(host);
        // Catches input such as ":80", where removing the port leaves no host.
        if (named.host.empty()) {
            throw CommandError(EXIT_USAGE, "proxy explain: give the device as HOST[:PORT]");
        }
        // The same decision the library takes for --proxy, from the same
        // environment and interfaces, but without a probe or a lookup.
        tarnwick::ProxyInfo proxy;
        // The host goes in as typed, port included, while the separate ip is the bare address or
        // empty. An empty one means not resolved, which both outputs below report.
        const tarnwick::RouteDecision d = proxy.decide_route(host.c_str(), named.ip.c_str());
        const bool direct = d.route == tarnwick::ProxyInfo::CONNECT_TYPE_DIRECT;
        const std::string via = d.proxy + ":" + d.port;
        if (ctx.json()) {
            Json out = {{"host", d.host},
                        {"ip", d.ip.empty() ? Json(nullptr) : Json(d.ip)},
                        {"route", direct ? "direct" : "proxy"}};
            // The key is present only for a proxied route; on a direct one via is not shown in
            // either output.
            if (!direct) out["proxy"] = via;
            out["rule"] = d.reason();
            if (!d.address_rules.empty()) out["address_rules"] = d.address_rules;
            return ctx.print_json(out);
        }
        std::cout << d.host << " (" << (d.ip.empty() ? std::string("not resolved") : d.ip)
                  << "): " << (direct ? std::string("direct") : "through the proxy " + via)
                  << "\n  because " << d.reason() << '\n';
    }
};

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference. The
// first row has no factory because "proxy" only groups; the second names it as its parent.
const CommandTable& proxy_commands() {
    static const CommandTable table = {
        {"", "proxy", "How --proxy reaches a device", nullptr},
        {"proxy", "explain",
         "Print the route to HOST with --proxy and the rule that decides it, from http_proxy, "
         "no_proxy and the local interfaces, without looking up or contacting anything",
         make_command<ProxyExplainCommand>},
    };
    return table;
}

}  // namespace mfpbox
