// users, boxes, docs: the device's lists.

#include "base/exit_code.h"
#include "cli/commands.h"
#include "device/operations.h"
#include "device/records.h"

namespace mfpbox {

namespace {

// Prints the device's users, its boxes, or the documents of one box. Each command asks the session
// for one list as JSON, then either prints that JSON as it is or hands it to the matching table
// printer. Nothing is kept between the two steps, so both forms show the same answer.
struct UsersCommand : Command {
    void run(Context& ctx) override {
        const Json users = list_users(ctx.session());
        if (ctx.json()) return ctx.print_json(users);
        print_users(users, std::cout);
    }
};

struct BoxesCommand : Command {
    std::string kind = "all";

    void add_options(CLI::App& cmd) override {
        cmd.add_option("--kind", kind, "Which boxes: all, user, fax or polling")
            ->check(CLI::IsMember({"all", "user", "fax", "polling"}))
            ->capture_default_str();
    }
    void run(Context& ctx) override {
        tarnwick::BOX_TYPE type = tarnwick::BOX_TYPE_ALL;
        // "all" keeps BOX_TYPE_ALL and skips the parser. The option's check has already refused
        // everything but the four listed words, so only user, fax or polling gets here.
        if (kind != "all") type = BoxAddress::parse_kind(kind, true);
        const Json list = list_boxes(ctx.session(), type);
        if (ctx.json()) return ctx.print_json(list);
        print_boxes(list, std::cout);
    }
};

struct DocsCommand : Command {
    std::string box;

    void add_options(CLI::App& cmd) override {
        cmd.add_option("BOX", box, "user/NUMBER, fax/NUMBER or polling")->required();
    }
    void run(Context& ctx) override {
        Session& session = ctx.session();
        // The typed box goes through the session first, so list_docs works on an address and not
        // on the raw text.
        const Json list = list_docs(session, session.box(box));
        if (ctx.json()) return ctx.print_json(list);
        print_docs(list, std::cout);
    }
};

}  // namespace

const CommandTable& listing_commands() {
    static const CommandTable table = {
        {"", "users", "List the device's users", make_command<UsersCommand>},
        {"", "boxes", "List the boxes", make_command<BoxesCommand>},
        {"", "docs", "List the documents of a box", make_command<DocsCommand>},
    };
    return table;
}

}  // namespace mfpbox
