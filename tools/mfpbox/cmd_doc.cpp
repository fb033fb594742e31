// doc show|rename|cp|mv|rm

#include "commands.h"
#include "exit_code.h"
#include "operations.h"
#include "records.h"
#include "secret.h"

namespace mfpbox {

using tarnwick::MfpSoapClient;
using tarnwick::ResultInfo;

namespace {

// The arguments of doc cp and doc mv.
struct Transfer {
    std::string src;
    std::string doc;
    std::string dst;
    // Empty unless --as is given. The client then receives nullptr as the new name, and the report
    // repeats the document's own name.
    std::string as;
    bool overwrite = false;
    // Holds the path only. The password itself is read when the command runs, so it does not
    // appear among the arguments.
    std::string dest_password_file;
};

// Declares cp or mv, depending on move. The two share options, addressing and report, and differ
// only in the verb, the help text and the client call, so a change made here reaches both. Each
// call allocates its own Transfer, so the values of one verb do not mix with the other's.
void add_transfer(Registry& registry, CLI::App& doc, bool move) {
    // CLI11 binds the options below to these fields by reference and fills them during parsing,
    // after this function has returned. The copy of the pointer in the registered lambda keeps the
    // fields alive until then and through the run.
    auto t = std::make_shared<Transfer>();
    const std::string verb = move ? "mv" : "cp";
    CLI::App* cmd = registry.add(
        doc, verb, move ? "Move a document to another box" : "Copy a document to another box",
        [t, move, verb](Context& ctx) {
            Session& session = ctx.session();
            // Both addresses are parsed before any password is read or any call is made, so a
            // malformed SRC or DST ends the command with a usage error and leaves the device
            // untouched.
            const BoxAddress src = BoxAddress::parse(t->src);
            const BoxAddress dst = BoxAddress::parse(t->dst);
            SecretSource dest_source;
            dest_source.what = "destination box password";
            dest_source.file = t->dest_password_file;
            dest_source.env = "MFPBOX_DEST_BOX_PASSWORD";
            // The two boxes are unlocked separately: the source with the session's box password,
            // the destination with a secret from its own file or environment variable. When that
            // second source yields nothing, the handle is built with an empty password and the
            // command still goes ahead.
            const tarnwick::BoxHandle from = src.handle(session.box_password());
            const tarnwick::BoxHandle to = dst.handle(read_secret(dest_source).value_or(""));
            // Points into t->as, so it is valid only while t lives and the string is unchanged.
            // The lambda holds t for the whole run, which covers the call below.
            const char* as = t->as.empty() ? nullptr : t->as.c_str();
            const std::string what = "doc " + verb + " " + src.text() + " " + t->doc;
            // The text in what names the operation for the session, the first lambda makes the
            // call on the client it is handed, and the last argument would read the result. Here
            // it is nullptr because the report below is built from the arguments alone.
            session.run(
                what,
                [&](MfpSoapClient& c) {
                    return move ? c.service_doc_move(from, to, t->overwrite, t->doc.c_str(), as)
                                : c.service_doc_copy(from, to, t->overwrite, t->doc.c_str(), as);
                },
                nullptr);
            // With DOC "scan" and no --as the report says "scan"; with --as "copy" it says "copy".
            // This is the name asked for, not one read back from the device.
            const std::string name = as != nullptr ? t->as : t->doc;
            if (ctx.json()) {
                return ctx.print_json({{"from", src.text()},
                                       {"document_name", t->doc},
                                       {"to", dst.text()},
                                       {"new_document_name", name}});
            }
            ctx.say(std::string(move ? "moved " : "copied ") + src.text() + " " + t->doc + " to " +
                    dst.text() + " " + name);
        });
    cmd->add_option("SRC", t->src, "Source box")->required();
    cmd->add_option("DOC", t->doc, "Document name")->required();
    cmd->add_option("DST", t->dst, "Destination box (of the same kind)")->required();
    cmd->add_option("--as", t->as, "Name in the destination box (default: the same)");
    cmd->add_flag("--overwrite", t->overwrite, "Replace a document of that name");
    cmd->add_option("--dest-box-password-file", t->dest_password_file,
                    "The destination box's password, first line of FILE (or "
                    "MFPBOX_DEST_BOX_PASSWORD)");
}

}  // namespace

void add_doc_commands(CLI::App& app, Registry& registry) {
    CLI::App* doc = app.add_subcommand("doc", "Show, rename, copy, move and remove documents");
    doc->footer(exit_code_help());
    // A bare "doc" is rejected while parsing, so one of the subcommands below has to be chosen.
    doc->require_subcommand(1);

    auto show_args = std::make_shared<std::pair<std::string, std::string>>();
    CLI::App* show =
        registry.add(*doc, "show", "Show a document's attributes", [show_args](Context& ctx) {
            const Json info =
                show_doc(ctx.session(), BoxAddress::parse(show_args->first), show_args->second);
            if (ctx.json()) return ctx.print_json(info);
            print_fields(info, std::cout);
        });
    show->add_option("BOX", show_args->first, "user/NUMBER, fax/NUMBER or polling")->required();
    show->add_option("DOC", show_args->second, "Document name")->required();

    // Sized to three here and not resized later: the options below keep references to the
    // elements, and a reallocation would leave them dangling. The order is BOX, OLD, NEW.
    auto rename_args = std::make_shared<std::vector<std::string>>(3);
    CLI::App* rename =
        registry.add(*doc, "rename", "Rename a document", [rename_args](Context& ctx) {
            const BoxAddress box = BoxAddress::parse((*rename_args)[0]);
            const std::string& old_name = (*rename_args)[1];
            const std::string& new_name = (*rename_args)[2];
            Session& session = ctx.session();
            const tarnwick::BoxHandle handle = box.handle(session.box_password());
            Json out;
            const std::string what = "doc rename " + box.text() + " " + old_name;
            session.run(
                what,
                [&](MfpSoapClient& c) {
                    return c.service_doc_modify(handle, old_name.c_str(), new_name.c_str());
                },
                [&out](ResultInfo& r) {
                    // The callback receives the base type, so the cast picks out the one result
                    // that carries document attributes. Other results leave out as it was.
                    if (auto* info = dynamic_cast<tarnwick::ResultInfo_DocInfo*>(&r)) {
                        out = doc_json(info->get_doc_info());
                    }
                });
            if (ctx.json()) return ctx.print_json(out);
            // Prefers the name in the device's answer to the one typed, and falls back to NEW when
            // the answer has no document_name.
            ctx.say("renamed " + box.text() + " " + old_name + " to " +
                    out.value("document_name", new_name));
        });
    rename->add_option("BOX", (*rename_args)[0], "The document's box")->required();
    rename->add_option("OLD", (*rename_args)[1], "Its name")->required();
    rename->add_option("NEW", (*rename_args)[2], "The new name")->required();

    add_transfer(registry, *doc, false);
    add_transfer(registry, *doc, true);

    // Three separate shared values; the [=] capture below copies the pointers, not the strings or
    // the flag, so the lambda sees what parsing stored in them.
    auto rm_box = std::make_shared<std::string>();
    auto rm_docs = std::make_shared<std::vector<std::string>>();
    auto rm_all = std::make_shared<bool>(false);
    CLI::App* rm = registry.add(
        *doc, "rm", "Remove documents (--all: every document of the box)", [=](Context& ctx) {
            // Exactly one of the two forms must be given. With --all and names the test is true ==
            // true, with neither it is false == false, and both throw; with only one of them the
            // sides differ and the command goes on. The check precedes ctx.session(), so wrong
            // usage does not open a session.
            if (*rm_all == !rm_docs->empty()) {
                throw CommandError(EXIT_USAGE,
                                   "doc rm: name the documents, or give --all (not both)");
            }
            Session& session = ctx.session();
            const BoxAddress box = BoxAddress::parse(*rm_box);
            const tarnwick::BoxHandle handle = box.handle(session.box_password());
            // Starts as an array rather than a null value, so a removal that reports no entries
            // still has a list to hand to print_removed.
            Json entries = Json::array();
            bool has_error = false;
            const std::string what = "doc rm " + box.text();
            session.run(
                what,
                [&](MfpSoapClient& c) {
                    return *rm_all ? c.service_doc_remove_all(handle)
                                   : c.service_doc_remove(handle, *rm_docs);
                },
                [&](ResultInfo& r) {
                    auto* list = dynamic_cast<tarnwick::ResultInfo_RemovedDocList*>(&r);
                    if (list == nullptr) return;
                    // Taken from the result on its own, not deduced from entries being non-empty,
                    // because print_removed decides by this flag whether to throw.
                    has_error = list->has_error();
                    for (unsigned int i = 0; i < list->get_error_doc_count(); ++i) {
                        const int at = static_cast<int>(i);
                        entries.push_back({{"item", list->get_doc_name_at(at)},
                                           {"remove_result", list->get_result_code_at(at)}});
                    }
                });
            // Runs after the session call has returned, so the entries are printed before a partly
            // refused removal turns into an error.
            print_removed(ctx, what, entries, has_error);
        });
    rm->add_option("BOX", *rm_box, "The box")->required();
    rm->add_option("DOC", *rm_docs, "Documents to remove");
    rm->add_flag("--all", *rm_all, "Remove every document of the box");
}

}  // namespace mfpbox
