// doc show|rename|cp|mv|rm

#include "base/exit_code.h"
#include "cli/commands.h"
#include "device/operations.h"
#include "device/records.h"
#include "device/secret.h"

namespace mfpbox {

namespace {

// Shows, renames, copies, moves and removes the documents of a box. The commands take the session
// from the context, turn the typed box into an address, and build a handle from that address and
// the box password where the device call needs one. The call's JSON answer is then either printed
// whole for --json or reduced to text for a person. Copy and move share one implementation that
// differs by a flag, and removal puts a listing or a question before the device call where one is
// due.
struct DocShowCommand : Command {
    std::string box;
    std::string doc;

    void add_options(CLI::App& cmd) override {
        cmd.add_option("BOX", box, "user/NUMBER, fax/NUMBER or polling")->required();
        cmd.add_option("DOC", doc, "Document name")->required();
    }
    void run(Context& ctx) override {
        Session& session = ctx.session();
        const Json info = show_doc(session, session.box(box), doc);
        if (ctx.json()) return ctx.print_json(info);
        print_fields(info, std::cout);
    }
};

struct DocRenameCommand : Command {
    std::string box;
    std::string old_name;
    std::string new_name;

    void add_options(CLI::App& cmd) override {
        cmd.add_option("BOX", box, "The document's box")->required();
        cmd.add_option("OLD", old_name, "Its name")->required();
        cmd.add_option("NEW", new_name, "The new name")->required();
    }
    void run(Context& ctx) override {
        Session& session = ctx.session();
        const BoxAddress where = session.box(box);
        // The handle carries the box password, so it is built once here and passed to the device
        // call beside the plain address, which serves for messages.
        const tarnwick::BoxHandle handle = where.handle(session.box_password());
        Json out;
        try {
            out = rename_doc(session.driver(), where, handle, old_name, new_name);
        } catch (const CommandError& e) {
            // The usual hint for a name in use names --overwrite and --as,
            // which rename does not take.
            if (e.report().device_code != "41") throw;
            // A copy of the report, so that only the hint changes and the device code and the rest
            // reach the user as they were. Any other code has already been rethrown untouched.
            ErrorReport report = e.report();
            report.hint =
                "give another NEW name (mfpbox docs " + where.text() + " lists the names in use)";
            throw CommandError(report);
        }
        if (ctx.json()) return ctx.print_json(out);
        // The name the answer gives wins over the one typed; new_name stands in only when the
        // answer has no document_name.
        ctx.say("renamed " + where.text() + " " + old_name + " to " +
                out.value("document_name", new_name));
    }
};

// doc cp and doc mv: one request to the device, which differ in the verb only.
struct DocTransferCommand : Command {
    explicit DocTransferCommand(bool move) : move(move) {}

    // Fixed by the constructor. It picks the verb in the messages, goes into the check of the two
    // boxes and is handed on in the transfer.
    bool move;
    std::string src;
    std::string doc;
    std::string dst;
    std::string as;
    bool overwrite = false;
    std::string dest_password_file;

    void add_options(CLI::App& cmd) override {
        cmd.add_option("SRC", src, "Source box")->required();
        cmd.add_option("DOC", doc, "Document name")->required();
        cmd.add_option("DST", dst, "Destination box (of the same kind)")->required();
        cmd.add_option("--as", as, "Name in the destination box (default: the same)");
        cmd.add_flag("--overwrite", overwrite, "Replace a document of that name");
        cmd.add_option("--dest-box-password-file", dest_password_file,
                       "The destination box's password, first line of FILE (or "
                       "MFPBOX_DEST_BOX_PASSWORD)");
    }

    void run(Context& ctx) override {
        const std::string verb = move ? "mv" : "cp";
        const BoxAddress typed_from = BoxAddress::parse(src);
        const BoxAddress typed_to = BoxAddress::parse(dst);
        // Checked on the addresses as typed, before the session is asked for, so a pair of boxes
        // that cannot work is refused first. Keep it above ctx.session().
        check_transfer(typed_from, typed_to, move);
        Session& session = ctx.session();
        // From here on the resolved addresses are used, for the handles as well as for the
        // transfer; the typed ones served only the check.
        const BoxAddress from_box = session.resolve(typed_from);
        const BoxAddress to_box = session.resolve(typed_to);
        SecretSource dest_source;
        dest_source.what = "destination box password";
        dest_source.file = dest_password_file;
        dest_source.env = "MFPBOX_DEST_BOX_PASSWORD";
        // The destination has its own password, apart from the session's box password used for the
        // source. When none is given the optional stays empty and the handle gets an empty string.
        std::optional<std::string> dest_password = read_secret(dest_source);
        DocTransfer transfer;
        transfer.move = move;
        transfer.from = from_box;
        transfer.from_handle = from_box.handle(session.box_password());
        transfer.name = doc;
        transfer.to = to_box;
        transfer.to_handle = to_box.handle(dest_password.value_or(""));
        // Must stay below the line that builds to_handle, the last reader of the password.
        wipe(dest_password);
        // Empty unless --as was given. The final name is therefore read from the answer in report,
        // not from this field.
        transfer.new_name = as;
        transfer.overwrite = overwrite;
        const Json done = transfer_doc(session.driver(), transfer);
        report(ctx, done);
    }

    // The box named is the one the device used: of the source's kind, by the
    // device's own number.
    void report(Context& ctx, const Json& done) const {
        if (ctx.json()) return ctx.print_json(done);
        // The boxes and the new name come from the answer and doc is the name as typed. at()
        // throws if a key is missing, so the answer must carry from, to and new_document_name.
        ctx.say(std::string(move ? "moved " : "copied ") + done.at("from").get<std::string>() +
                " " + doc + " to " + done.at("to").get<std::string>() + " " +
                done.at("new_document_name").get<std::string>());
    }
};

// The table's make_command is given a type and no arguments, so each verb needs a type of its own
// that can be built without any; this one fixes the flag to copy.
struct DocCopyCommand : DocTransferCommand {
    DocCopyCommand() : DocTransferCommand(false) {}
};

// As DocCopyCommand, with the flag set to move.
struct DocMoveCommand : DocTransferCommand {
    DocMoveCommand() : DocTransferCommand(true) {}
};

struct DocRmCommand : Command {
    std::string box;
    std::vector<std::string> docs;
    bool all = false;
    RemovalOptions removal;

    void add_options(CLI::App& cmd) override {
        cmd.add_option("BOX", box, "The box")->required();
        cmd.add_option("DOC", docs, "Documents to remove");
        cmd.add_flag("--all", all, "Remove every document of the box (asks first)");
        removal.add_to(cmd);
    }

    void run(Context& ctx) override {
        // Refuses both wrong cases in one test. With no names and no --all it compares false with
        // false; with names and --all it compares true with true. Only exactly one of the two gets
        // past.
        if (all == !docs.empty()) {
            throw CommandError(EXIT_USAGE, "doc rm: name the documents, or give --all (not both)");
        }
        Session& session = ctx.session();
        const BoxAddress where = session.box(box);
        // Documents given by name are removed without a question; only --all or --dry-run goes
        // through go_ahead. A false answer ends the command normally, with nothing removed.
        if ((all || removal.dry_run) && !go_ahead(ctx, session, where)) return;
        // With --all, docs is empty and the flag alone asks for the whole box. The names go_ahead
        // collected serve the listing and the question and are not passed on.
        const RemovedDocs removed =
            remove_docs(session.driver(), where, where.handle(session.box_password()), docs, all);
        // has_error is handed over with the list, so what was removed can be printed even when
        // some of the removal failed.
        print_removed(ctx, "doc rm " + where.text(), removed.json.at("removed"), removed.has_error);
    }

    // Lists the documents for --dry-run (false: nothing more to do), or asks
    // before --all removes them.
    bool go_ahead(Context& ctx, Session& session, const BoxAddress& where) {
        // With --all the check in run has made sure docs is empty, so names ends up as exactly the
        // box's listing. Without it this is a dry run of the names typed, and the device is not
        // asked for a list here.
        std::vector<std::string> names = docs;
        if (all) {
            const Json listed = list_docs(session, where);
            for (const Json& d : listed.at("documents")) {
                names.push_back(d.at("document_name").get<std::string>());
            }
        }
        // One name reads "remove 1 document from", two read "remove 2 documents from"; an empty
        // box gives "0 documents".
        const std::string question = "remove " + std::to_string(names.size()) + " document" +
                                     (names.size() == 1 ? "" : "s") + " from " + where.text() + "?";
        return removal.go_ahead(ctx, names, where.text() + " ", question, "doc rm --all");
    }
};

}  // namespace

const CommandTable& doc_commands() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The row with nullptr only names the group that the rows below it belong to.
    static const CommandTable table = {
        {"", "doc", "Show, rename, copy, move and remove documents", nullptr},
        {"doc", "show", "Show a document's attributes", make_command<DocShowCommand>},
        {"doc", "rename", "Rename a document", make_command<DocRenameCommand>},
        {"doc", "cp", "Copy a document to another box", make_command<DocCopyCommand>},
        {"doc", "mv", "Move a document to another box", make_command<DocMoveCommand>},
        {"doc", "rm", "Remove documents (--all: every document of the box)",
         make_command<DocRmCommand>},
    };
    return table;
}

}  // namespace mfpbox
