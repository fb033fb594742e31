// box show|create|modify|rm|next-number|polling

#include <optional>

#include "base/exit_code.h"
#include "cli/commands.h"
#include "device/operations.h"
#include "device/records.h"
#include "device/secret.h"
#include "term/terminal_text.h"

namespace mfpbox {

using tarnwick::MfpSoapClient;
using tarnwick::ResultInfo;

namespace {

// The attributes a command line may set on a box.
struct BoxFields {
    // Each field is optional so that an option left out differs from one given as empty or 0:
    // --keep-days 0 means for ever and has to reach the device, while no --keep-days must leave
    // the value alone.
    std::optional<std::string> name;
    std::optional<std::string> kana;
    std::optional<std::string> owner;
    std::optional<std::string> security;
    std::optional<unsigned int> quota;
    std::optional<unsigned int> keep_days;

    // CLI11 keeps references to these members and writes them while it parses, so the object must
    // stay in place until parsing is done.
    void add_to(CLI::App& cmd) {
        cmd.add_option("--name", name, "Box name");
        cmd.add_option("--kana", kana, "Box name reading");
        cmd.add_option("--owner", owner, "Owner's user ID");
        cmd.add_option("--security", security, "private or public")
            ->check(CLI::IsMember({"private", "public"}));
        cmd.add_option("--quota", quota, "Disk quota");
        cmd.add_option("--keep-days", keep_days, "Days documents are kept (0: for ever)");
    }

    // Touches only what was given on the command line. The caller decides what the rest is: create
    // starts from a new BoxInfo, modify from the attributes the device holds.
    void apply(tarnwick::BoxInfo& box) const {
        if (name) box.set_name(name->c_str());
        if (kana) box.set_kana_name(kana->c_str());
        if (owner) box.set_owner_id(owner->c_str());
        if (security) {
            // The check in add_to lets only the two words through, so whatever is not private is
            // public.
            box.set_security_mode(*security == "private" ? tarnwick::SECURITY_MODE_PRIVATE
                                                         : tarnwick::SECURITY_MODE_PUBLIC);
        }
        if (quota) box.set_disk_quota(*quota);
        if (keep_days) box.set_preservation_period(*keep_days);
    }
};

// Runs one request whose answer is a box's attributes and prints them.
void run_box_info(Context& ctx, const std::string& what, const Session::Start& start) {
    // Filled by the callback and printed after run has returned, which keeps output apart from the
    // handling of the answer.
    Json out;
    ctx.session().run(what, start, [&](ResultInfo& r) {
        auto* info = dynamic_cast<tarnwick::ResultInfo_BoxInfo*>(&r);
        // A pointer cast gives null for an answer of another type, so it ends with the exit code
        // for unreadable answers and not with a std::bad_cast.
        if (info == nullptr) throw CommandError(EXIT_PROTOCOL, what + ": unreadable answer");
        out = box_json(info->get_base_box_info());
    });
    if (ctx.json()) return ctx.print_json(out);
    print_fields(out, std::cout);
}

struct BoxShowCommand : Command {
    std::string box;

    void add_options(CLI::App& cmd) override {
        cmd.add_option("BOX", box, "user/NUMBER, fax/NUMBER or polling")->required();
    }
    void run(Context& ctx) override {
        Session& session = ctx.session();
        const Json info = show_box(session, session.box(box));
        if (ctx.json()) return ctx.print_json(info);
        print_fields(info, std::cout);
    }
};

struct BoxCreateCommand : Command {
    std::string box;
    BoxFields fields;

    void add_options(CLI::App& cmd) override {
        cmd.add_option("BOX", box, "user/NUMBER or fax/NUMBER")->required();
        fields.add_to(cmd);
    }
    void run(Context& ctx) override {
        const BoxAddress where = BoxAddress::parse(box);
        // Refused before the box password is asked for or a request is sent.
        if (where.kind == tarnwick::BOX_TYPE_FAX_POLLING) {
            throw CommandError(EXIT_USAGE, "the polling box always exists; create user/N or fax/N");
        }
        tarnwick::BoxInfo info(tarnwick::BoxPath(where.kind, where.number.c_str()));
        // Public is the default for a new box. It must be set before apply, or it would undo
        // --security private.
        info.set_security_mode(tarnwick::SECURITY_MODE_PUBLIC);
        fields.apply(info);
        info.set_pass(ctx.session().box_password().c_str());
        // The lambda holds info by reference, which works because run_box_info finishes the
        // request before it returns and info leaves scope.
        run_box_info(ctx, "box create " + where.text(),
                     [&info](MfpSoapClient& c) { return c.service_box_create(info); });
    }
};

struct BoxModifyCommand : Command {
    std::string box;
    BoxFields fields;
    std::string new_number;
    std::string new_password_file;
    bool ask_new_password = false;

    void add_options(CLI::App& cmd) override {
        cmd.add_option("BOX", box, "user/NUMBER or fax/NUMBER")->required();
        fields.add_to(cmd);
        cmd.add_option("--number", new_number, "Give the box this number");
        cmd.add_option("--new-password-file", new_password_file,
                       "Change the box password to the first line of FILE");
        cmd.add_flag("--ask-new-password", ask_new_password,
                     "Change the box password, asking for the new one on the terminal");
    }

    void run(Context& ctx) override {
        Session& session = ctx.session();
        const BoxAddress where = session.box(box);
        // The handle is made from the box's present address and password. It stays as it is when a
        // new number or password is put into info below, so the request still finds the existing
        // box.
        const tarnwick::BoxHandle handle = where.handle(session.box_password());
        // The device replaces every attribute: start from the current ones.
        std::unique_ptr<tarnwick::BoxInfo> info = current_info(session, where, handle);
        // Lays the given options over the current values: for a box with quota 100 and 7 days,
        // --keep-days 0 sends quota 100 and 0 days. Without the values read first, the quota would
        // be lost.
        fields.apply(*info);
        // The bare number is put behind the box's own kind, as in user/12, so that it goes through
        // the same parsing as a BOX argument. Only the number is taken from the result, and the
        // kind cannot change.
        if (!new_number.empty()) {
            info->set_no(
                BoxAddress::parse(std::string(kind_text(where.kind)) + "/" + new_number).number);
        }
        // Collects both ways to give a new password, the file and the prompt, and leaves the
        // choice between them to read_secret.
        SecretSource source;
        source.what = "new box password";
        source.file = new_password_file;
        source.prompt = ask_new_password;
        source.prompt_text = "New box password: ";
        // No value means no new password was given; the password and the change flag in info then
        // stay as they were.
        if (const auto pass = read_secret(source)) {
            info->set_pass(pass->c_str());
            info->set_change_password(true);
        }
        // Two objects go out together: handle says which box is meant, info what it should become,
        // including any new number.
        run_box_info(ctx, "box modify " + where.text(),
                     [&](MfpSoapClient& c) { return c.service_box_modify(handle, *info); });
    }

    // The box's attributes as the device has them; refused for the polling box.
    static std::unique_ptr<tarnwick::BoxInfo> current_info(Session& session,
                                                           const BoxAddress& where,
                                                           const tarnwick::BoxHandle& handle) {
        // Stays null unless the answer holds a BoxInfo, and that is what the check after the
        // request relies on.
        std::unique_ptr<tarnwick::BoxInfo> info;
        session.run(
            "box modify " + where.text(),
            [&handle](MfpSoapClient& c) { return c.service_box_get_info(handle); },
            [&info](ResultInfo& r) {
                auto* current = dynamic_cast<tarnwick::ResultInfo_BoxInfo*>(&r);
                // Two casts are needed: the first checks the kind of answer, the second the kind
                // of box inside it, which is known only by its base type.
                const auto* box_info =
                    current == nullptr
                        ? nullptr
                        : dynamic_cast<const tarnwick::BoxInfo*>(&current->get_base_box_info());
                // Makes a copy of its own, so the caller can change the attributes after the
                // callback has ended and the result is no longer at hand.
                if (box_info != nullptr) info = std::make_unique<tarnwick::BoxInfo>(*box_info);
            });
        // By now only the attributes have been read; the throw comes before any change is sent.
        if (!info) {
            throw CommandError(EXIT_USAGE, "box modify " + where.text() +
                                               ": not a user or fax box; for the polling box "
                                               "use `mfpbox box polling`");
        }
        return info;
    }
};

struct BoxRmCommand : Command {
    std::vector<std::string> boxes;
    RemovalOptions removal;

    void add_options(CLI::App& cmd) override {
        cmd.add_option("BOX", boxes, "Boxes to remove")->required();
        removal.add_to(cmd);
    }

    void run(Context& ctx) override {
        Session& session = ctx.session();
        std::vector<BoxAddress> found;
        // Every name is resolved before anything is asked or removed, so the question can list all
        // the boxes.
        for (const std::string& text : boxes) found.push_back(session.box(text));
        // Comes before the handles are built with the box password, so a dry run ends here without
        // calling for it.
        if (!go_ahead(ctx, found)) return;
        // The same box password goes into every handle, as the command line has room for one only.
        std::vector<tarnwick::BoxHandle> handles;
        for (const BoxAddress& where : found)
            handles.push_back(where.handle(session.box_password()));
        // Starts as an array so that an empty list prints as [] and not as null.
        Json entries = Json::array();
        bool has_error = false;
        // All boxes go in one request, and the answer carries a result code for each entry it
        // lists. One refused box therefore does not show as a failed request; has_error brings it
        // to print_removed.
        session.run(
            "box rm", [&handles](MfpSoapClient& c) { return c.service_box_remove(handles); },
            [&](ResultInfo& r) {
                auto* list = dynamic_cast<tarnwick::ResultInfo_RemovedBoxList*>(&r);
                if (list == nullptr) return;
                has_error = list->has_error();
                for (unsigned int i = 0; i < list->get_error_box_count(); ++i) {
                    // The count is unsigned, while the getters are called with an int index.
                    const int at = static_cast<int>(i);
                    entries.push_back(
                        {{"item", box_text(list->get_box_type_at(at), list->get_box_no_at(at))},
                         {"remove_result", list->get_result_code_at(at)}});
                }
            });
        print_removed(ctx, "box rm", entries, has_error);
    }

    // Lists the boxes for --dry-run (false: nothing more to do), or asks.
    bool go_ahead(Context& ctx, const std::vector<BoxAddress>& found) const {
        // The same boxes are collected twice: as a list for the removal options and as one joined
        // text for the question.
        std::vector<std::string> names;
        std::string listed;
        for (const BoxAddress& where : found) {
            names.push_back(where.text());
            listed += (listed.empty() ? "" : ", ") + where.text();
        }
        // One box is named directly, as in "remove user/1 and its documents?"; for several the
        // count comes first, as in "remove 2 boxes (user/1, fax/2) and their documents?".
        const std::string question = names.size() == 1
                                         ? "remove " + listed + " and its documents?"
                                         : "remove " + std::to_string(names.size()) + " boxes (" +
                                               listed + ") and their documents?";
        return removal.go_ahead(ctx, names, "", question, "box rm");
    }
};

struct BoxNextNumberCommand : Command {
    std::string kind;

    void add_options(CLI::App& cmd) override {
        cmd.add_option("KIND", kind, "user or fax")->required();
    }
    void run(Context& ctx) override {
        const tarnwick::BOX_TYPE type = BoxAddress::parse_kind(kind, false);
        Json out;
        ctx.session().run(
            "box next-number", [type](MfpSoapClient& c) { return c.service_box_get_min_no(type); },
            [&out](ResultInfo& r) {
                if (auto* no = dynamic_cast<tarnwick::ResultInfo_BoxNo*>(&r)) {
                    out = {{"box", box_text(no->get_box_type(), no->get_box_no())},
                           {"box_kind", tarnwick::SoapConst::get_box_type_str(no->get_box_type())},
                           {"box_number", no->get_box_no()}};
                }
            });
        if (ctx.json()) return ctx.print_json(out);
        std::cout << printable(out.value("box", "")) << '\n';
    }
};

struct BoxPollingCommand : Command {
    std::string auto_delete;

    void add_options(CLI::App& cmd) override {
        cmd.add_option("--auto-delete", auto_delete, "on or off")
            ->check(CLI::IsMember({"on", "off"}))
            ->required();
    }
    void run(Context& ctx) override {
        // The option is required and limited to on and off, so anything but on means off.
        const bool on = auto_delete == "on";
        // The answer to this change is again a box's attributes, so it is printed the same way as
        // for create and modify.
        run_box_info(ctx, "box polling",
                     [on](MfpSoapClient& c) { return c.service_fax_send_box_modify(on); });
    }
};

}  // namespace

// Stands outside the unnamed namespace, so it can be called from other source files. It prints the
// whole list first and throws afterwards, so the outcome of each item is visible even when the
// command fails.
void print_removed(Context& ctx, const std::string& what, const Json& entries, bool has_error) {
    if (ctx.json()) {
        ctx.print_json(Json{{"removed", entries}});
    } else {
        Table table({"ITEM", "RESULT"});
        for (const Json& e : entries) {
            // The code is compared as text: "0" is shown as removed, and any other value, such as
            // "30", as error 30.
            const std::string code = e.at("remove_result").get<std::string>();
            table.add({e.at("item").get<std::string>(), code == "0" ? "removed" : "error " + code});
        }
        table.print(std::cout);
    }
    // The flag comes from the caller and not from the codes in the table. It gives the command the
    // exit code of a refused operation even if other items were removed.
    if (has_error) {
        throw CommandError(EXIT_REFUSED, what +
                                             ": the device refused some of them (see the "
                                             "RESULT column); check the names and passwords");
    }
}

const CommandTable& box_commands() {
    // A static inside the function is built once, at the first call, so it does not depend on the
    // order in which source files are initialized. The first row, with an empty parent and no
    // maker, is the group itself; the others name box as their parent and give the function that
    // makes the command.
    static const CommandTable table = {
        {"", "box", "Show, create, change and remove boxes", nullptr},
        {"box", "show", "Show a box's attributes", make_command<BoxShowCommand>},
        {"box", "create",
         "Create a user or fax box; its password comes from the box password options",
         make_command<BoxCreateCommand>},
        {"box", "modify", "Change a box's attributes (the others stay as they are)",
         make_command<BoxModifyCommand>},
        {"box", "rm", "Remove boxes and their documents", make_command<BoxRmCommand>},
        {"box", "next-number", "The lowest free box number of a kind",
         make_command<BoxNextNumberCommand>},
        {"box", "polling", "Set the fax polling box's auto-delete",
         make_command<BoxPollingCommand>},
    };
    return table;
}

}  // namespace mfpbox
