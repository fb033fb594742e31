// users, boxes, docs: the device's lists.

#include "commands.h"
#include "exit_code.h"
#include "operations.h"
#include "records.h"

namespace mfpbox {

void add_listing_commands(CLI::App& app, Registry& registry) {
    // The shape shared by the three listings: fetch the list as JSON, print it unchanged with
    // --json, otherwise hand the same value to a table printer.
    registry.add(app, "users", "List the device's users", [](Context& ctx) {
        const Json users = list_users(ctx.session());
        if (ctx.json()) return ctx.print_json(users);
        print_users(users, std::cout);
    });

    auto kind = std::make_shared<std::string>("all");
    CLI::App* boxes = registry.add(app, "boxes", "List the boxes", [kind](Context& ctx) {
        tarnwick::BOX_TYPE type = tarnwick::BOX_TYPE_ALL;
        // "all" is kept away from parse_kind, which knows only single kinds and would throw on it.
        // Passing true lets "polling" through, matching the names the option accepts below.
        if (*kind != "all") type = BoxAddress::parse_kind(*kind, true);
        const Json list = list_boxes(ctx.session(), type);
        if (ctx.json()) return ctx.print_json(list);
        print_boxes(list, std::cout);
    });
    boxes->add_option("--kind", *kind, "Which boxes: all, user, fax or polling")
        ->check(CLI::IsMember({"all", "user", "fax", "polling"}))
        ->capture_default_str();

    // Shared with the lambda because parsing fills it only after this function has returned.
    auto box = std::make_shared<std::string>();
    CLI::App* docs = registry.add(app, "docs", "List the documents of a box", [box](Context& ctx) {
        const Json list = list_docs(ctx.session(), BoxAddress::parse(*box));
        if (ctx.json()) return ctx.print_json(list);
        print_docs(list, std::cout);
    });
    docs->add_option("BOX", *box, "user/NUMBER, fax/NUMBER or polling")->required();
}

}  // namespace mfpbox
