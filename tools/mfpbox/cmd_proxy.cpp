// proxy explain HOST[:PORT]

#include "commands.h"
#include "exit_code.h"
#include "route_explainer.h"

namespace mfpbox {

void add_proxy_commands(CLI::App& app, Registry& registry) {
    CLI::App* proxy = app.add_subcommand("proxy", "How --proxy reaches a device");
    proxy->footer(exit_code_help());
    proxy->require_subcommand(1);
    auto host = std::make_shared<std::string>();
    registry
        .add(*proxy, "explain",
             "Print the route to HOST with --proxy and the rule that decides it, without "
             "contacting the device",
             [host](Context& ctx) {
                 const RouteDecision d = explain_route(*host);
                 if (ctx.json()) {
                     Json out = {
                         {"host", d.host}, {"ip", d.ip}, {"route", d.direct ? "direct" : "proxy"}};
                     if (!d.direct) out["proxy"] = d.proxy;
                     out["rule"] = d.rule;
                     return ctx.print_json(out);
                 }
                 std::cout << d.host << " (" << d.ip << "): "
                           << (d.direct ? std::string("direct") : "through the proxy " + d.proxy)
                           << "\n  because " << d.rule << '\n';
             })
        ->add_option("HOST", *host, "HOST[:PORT] of the device")
        ->required();
}

}  // namespace mfpbox
