// tour: a short guided run through what the device offers, meant for
// `mfpbox --emulator tour`.

#include "commands.h"
#include "exit_code.h"
#include "operations.h"
#include "records.h"

namespace mfpbox {

namespace {

// Goes through say, so headings vanish with --json, where they would break the single JSON
// document, and with -q.
void heading(Context& ctx, const std::string& text) { ctx.say("\n== " + text); }

}  // namespace

void add_tour_command(CLI::App& app, Registry& registry) {
    auto dir = std::make_shared<std::string>("mfpbox-tour");
    CLI::App* tour = registry.add(
        app, "tour",
        "A guided run: users, boxes, the documents of a box, one download with progress and the "
        "thumbnails of that box",
        [dir](Context& ctx) {
            Session& session = ctx.session();
            // Collects every step's result under its own key. With --json nothing is printed until
            // the end, so that standard output holds one document.
            Json report;
            ctx.say("Device " + session.device() +
                    (session.emulated() ? " (built-in emulator)" : ""));

            heading(ctx, "The device's users: mfpbox users");
            report["users"] = list_users(session);
            if (!ctx.json()) print_users(report["users"], std::cout);

            heading(ctx, "Its boxes: mfpbox boxes");
            report["boxes"] = list_boxes(session, tarnwick::BOX_TYPE_ALL);
            if (!ctx.json()) print_boxes(report["boxes"], std::cout);

            // The first user box that holds documents; without one the tour ends here.
            BoxAddress box;
            // Stays null if no box passes the filter below, which is how the check after the loop
            // tells that nothing was listed.
            Json docs;
            for (const Json& entry : report["boxes"].at("boxes")) {
                // Skips boxes of other kinds and those marked private. Reading with a default
                // means an entry without one of these fields does not throw.
                if (entry.value("box_kind", "") != "user_box" ||
                    entry.value("security_option", "") == "private") {
                    continue;
                }
                box = BoxAddress::parse("user/" + entry.at("box_number").get<std::string>());
                docs = list_docs(session, box);
                // Stopping here leaves box and docs describing the same box, which the later steps
                // rely on. Without the break, docs would end up as the last box's list, perhaps an
                // empty one.
                if (!docs.at("documents").empty()) break;
            }
            // Covers both ways to find nothing: no box was listed, or the last one listed was
            // empty. With --json the users and boxes gathered so far are still printed.
            if (docs.is_null() || docs.at("documents").empty()) {
                ctx.say("\nNo public user box holds documents; the tour ends here.");
                if (ctx.json()) ctx.print_json(report);
                return;
            }
            heading(ctx, "The documents of " + box.text() + ": mfpbox docs " + box.text());
            report["documents"] = docs;
            if (!ctx.json()) print_docs(docs, std::cout);

            // The document with the most pages makes the most of the download.
            const Json* chosen = &docs.at("documents").front();
            for (const Json& doc : docs.at("documents")) {
                // The comparison is strict, so the first of equals wins: page counts 2, 5, 5
                // choose the second document. A missing count is taken as 0.
                if (doc.value("page_count", 0u) > chosen->value("page_count", 0u)) chosen = &doc;
            }
            DownloadSpec spec;
            spec.box = box;
            spec.document = chosen->at("document_name").get<std::string>();
            spec.dir = *dir;
            heading(ctx, "Page 1 of " + spec.document + " as PDF: mfpbox get " + box.text() + " " +
                             spec.document + " -o " + *dir);
            report["download"] = download(session, spec);
            for (const Json& file : report["download"].at("files")) {
                ctx.say("saved " + file.at("path").get<std::string>());
            }

            heading(ctx, "The thumbnails of " + box.text() + ": mfpbox thumbs " + box.text() +
                             " -o " + *dir);
            // The empty list names no document, which stands for all documents of the box, as in
            // the thumbs command without DOC.
            report["thumbnails"] = thumbnails(session, box, {}, *dir);
            for (const Json& file : report["thumbnails"].at("files")) {
                ctx.say("saved " + file.at("path").get<std::string>());
            }

            report["output_dir"] = *dir;
            // The only JSON output of a full tour, printed once the last step has added its files.
            if (ctx.json()) return ctx.print_json(report);
            ctx.say("\nThe downloaded files are in " + *dir + "/");
        });
    tour->add_option("-o,--output-dir", *dir, "Directory for the downloaded files (created)")
        ->capture_default_str();
}

}  // namespace mfpbox
