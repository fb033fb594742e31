// proxy explain HOST[:PORT]

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "base/exit_code.h"
#include "cli/commands.h"
#include "tarnwick/network.h"

namespace mfpbox {

namespace {

// The host of "HOST[:PORT]", and its address when the host is one: nothing
// is looked up, so a name stays unresolved.
struct NamedHost {
    // Without the port, and without brackets for an IPv6 address.
    std::string host;
    // The same text as host when that is a literal address, otherwise empty.
    std::string ip;
};

// A host name or dotted address, optionally with ":PORT" (1 to 65535); none
// for any other text.
std::optional<NamedHost> named_host(const std::string& text) {
    // Starts as the whole text, which is already right when there is no port to cut off.
    NamedHost named{text, ""};
    const auto close = text.rfind(']');
    // A colon starts a port only after the closing bracket. In "[2001:db8::5]" the last colon
    // stands before the bracket and belongs to the address; in "[2001:db8::5]:8080" it stands
    // after it, and 8080 is the port.
    if (const auto colon = text.rfind(':');
        colon != std::string::npos && (close == std::string::npos || colon > close)) {
        const std::string port = text.substr(colon + 1);
        // The order matters: the length and digit tests come first, so std::stoul gets one to five
        // digits and cannot throw. "99999" passes those and is refused by the upper bound, and "0"
        // by the test for zero.
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(),
                         [](unsigned char c) { return std::isdigit(c) != 0; }) ||
            std::stoul(port) == 0 || std::stoul(port) > 65535) {
            return std::nullopt;
        }
        named.host = text.substr(0, colon);
    }
    // An IPv6 address stands in brackets ("[2001:db8::5]:8080").
    in6_addr address6{};
    // More than two characters, so that "[]" is not taken for an address; it falls through to the
    // character test below, which refuses brackets.
    if (named.host.size() > 2 && named.host.front() == '[' && named.host.back() == ']') {
        named.host = named.host.substr(1, named.host.size() - 2);
        // inet_pton takes the bare address, so the brackets have to be gone by now. Text in
        // brackets that is no IPv6 address is refused, not kept as a name.
        if (inet_pton(AF_INET6, named.host.c_str(), &address6) != 1) return std::nullopt;
        named.ip = named.host;
        return named;
    }
    // This also refuses an IPv6 address without brackets: "2001:db8::5" loses ":5" as a port
    // above, and the colons left in "2001:db8:" fail here.
    if (named.host.empty() ||
        !std::all_of(named.host.begin(), named.host.end(), [](unsigned char c) {
            return std::isalnum(c) != 0 || c == '.' || c == '-' || c == '_';
        })) {
        return std::nullopt;
    }
    in_addr address{};
    if (inet_pton(AF_INET, named.host.c_str(), &address) == 1) named.ip = named.host;
    return named;
}

struct ProxyExplainCommand : Command {
    std::string host;

    void add_options(CLI::App& cmd) override {
        cmd.add_option("HOST", host, "HOST[:PORT] of the device")->required();
    }
    void run(Context& ctx) override {
        const std::optional<NamedHost> found = named_host(host);
        if (!found) {
            throw CommandError(EXIT_USAGE, "proxy explain: \"" + host +
                                               "\" names no device; give HOST[:PORT], such as "
                                               "printer.example.com or 192.168.1.50:8080");
        }
        const NamedHost& named = *found;
        // The same decision the library takes for --proxy, from the same
        // environment and interfaces, but without a probe or a lookup.
        tarnwick::ProxyInfo proxy;
        // The first argument is the text as typed, port included; the second is the bare address,
        // or an empty string for a name.
        const tarnwick::RouteDecision d = proxy.decide_route(host.c_str(), named.ip.c_str());
        const bool direct = d.route == tarnwick::ProxyInfo::CONNECT_TYPE_DIRECT;
        const std::string via = d.proxy + ":" + d.port;
        if (ctx.json()) {
            Json out = {{"host", d.host},
                        {"ip", d.ip.empty() ? Json(nullptr) : Json(d.ip)},
                        {"route", direct ? "direct" : "proxy"}};
            // Present only for a proxied route, so a reader of the JSON should look at route
            // before proxy.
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
