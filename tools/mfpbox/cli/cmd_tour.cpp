// tour: a short guided run through what the device offers, meant for
// `mfpbox --emulator tour`.

#include "base/exit_code.h"
#include "cli/commands.h"
#include "device/operations.h"
#include "device/records.h"

namespace mfpbox {

namespace {

// A line after an empty one. say() shows a newline inside its text escaped,
// as it would one from the device, so the empty line is a line of its own.
void paragraph(Context& ctx, const std::string& text) {
    ctx.say("");
    ctx.say(text);
}

void heading(Context& ctx, const std::string& text) { paragraph(ctx, "== " + text); }

void say_saved(Context& ctx, const Json& files) {
    for (const Json& file : files.at("files")) {
        ctx.say("saved " + file.at("path").get<std::string>());
    }
}

struct TourCommand : Command {
    std::string dir = "mfpbox-tour";

    void add_options(CLI::App& cmd) override {
        cmd.add_option("-o,--output-dir", dir, "Directory for the downloaded files (created)")
            ->capture_default_str();
    }

    void run(Context& ctx) override {
        Session& session = ctx.session();
        Json report;
        ctx.say("Device " + session.device() + (session.emulated() ? " (built-in emulator)" : ""));

        heading(ctx, "The device's users: mfpbox users");
        report["users"] = list_users(session);
        if (!ctx.json()) print_users(report["users"], std::cout);

        heading(ctx, "Its boxes: mfpbox boxes");
        report["boxes"] = list_boxes(session, tarnwick::BOX_TYPE_ALL);
        if (!ctx.json()) print_boxes(report["boxes"], std::cout);

        BoxAddress box;
        const Json docs = first_public_documents(session, report["boxes"], box);
        if (docs.is_null() || docs.at("documents").empty()) {
            paragraph(ctx, "No public user box holds documents; the tour ends here.");
            if (ctx.json()) ctx.print_json(report);
            return;
        }
        heading(ctx, "The documents of " + box.text() + ": mfpbox docs " + box.text());
        report["documents"] = docs;
        if (!ctx.json()) print_docs(docs, std::cout);

        fetch(ctx, box, docs, report);
        report["output_dir"] = dir;
        if (ctx.json()) return ctx.print_json(report);
        paragraph(ctx, "The downloaded files are in " + dir + "/");
    }

    // The documents of the first public user box that holds some (box names it).
    static Json first_public_documents(Session& session, const Json& boxes, BoxAddress& box) {
        Json docs;
        for (const Json& entry : boxes.at("boxes")) {
            if (entry.value("box_kind", "") != "user_box" ||
                entry.value("security_option", "") == "private") {
                continue;
            }
            box = BoxAddress::parse("user/" + entry.at("box_number").get<std::string>());
            docs = list_docs(session, box);
            if (!docs.at("documents").empty()) break;
        }
        return docs;
    }

    // Page 1 of the longest document, then the thumbnails of the box.
    void fetch(Context& ctx, const BoxAddress& box, const Json& docs, Json& report) const {
        const Json* chosen = &docs.at("documents").front();
        for (const Json& doc : docs.at("documents")) {
            if (doc.value("page_count", 0u) > chosen->value("page_count", 0u)) chosen = &doc;
        }
        DownloadRequest request;
        request.box = box;
        request.document = chosen->at("document_name").get<std::string>();
        request.pages = PageSet::single(1);
        OutputFiles out(dir, OutputFiles::Clobber::kNumber);
        heading(ctx, "Page 1 of " + request.document + " as PDF: mfpbox get " + box.text() + " " +
                         request.document + " -o " + dir);
        report["download"] = download(ctx.session(), request, out);
        say_saved(ctx, report["download"]);

        heading(ctx,
                "The thumbnails of " + box.text() + ": mfpbox thumbs " + box.text() + " -o " + dir);
        report["thumbnails"] = thumbnails(ctx.session(), box, {}, out);
        say_saved(ctx, report["thumbnails"]);
    }
};

}  // namespace

const CommandTable& tour_commands() {
    static const CommandTable table = {
        {"", "tour",
         "A guided run: users, boxes, the documents of a box, one download with progress and the "
         "thumbnails of that box",
         make_command<TourCommand>},
    };
    return table;
}

}  // namespace mfpbox
