// proxy explain HOST[:PORT]

#include "commands.h"
#include "exit_code.h"
#include "route_explainer.h"

namespace mfpbox {

namespace {

struct ProxyExplainCommand : Command {
    std::string host;

    void add_options(CLI::App& cmd) override {
        cmd.add_option("HOST", host, "HOST[:PORT] of the device")->required();
    }
    void run(Context& ctx) override {
        const RouteDecision d = explain_route(host);
        if (ctx.json()) {
            Json out = {{"host", d.host}, {"ip", d.ip}, {"route", d.direct ? "direct" : "proxy"}};
            if (!d.direct) out["proxy"] = d.proxy;
            out["rule"] = d.rule;
            return ctx.print_json(out);
        }
        std::cout << d.host << " (" << d.ip
                  << "): " << (d.direct ? std::string("direct") : "through the proxy " + d.proxy)
                  << "\n  because " << d.rule << '\n';
    }
};

}  // namespace

const CommandTable& proxy_commands() {
    static const CommandTable table = {
        {"", "proxy", "How --proxy reaches a device", nullptr},
        {"proxy", "explain",
         "Print the route to HOST with --proxy and the rule that decides it, without contacting "
         "the device",
         make_command<ProxyExplainCommand>},
    };
    return table;
}

}  // namespace mfpbox
