// get, preview, thumbs: files from the device.

#include <unistd.h>

#include <optional>

#include "base/exit_code.h"
#include "cli/commands.h"
#include "device/image_type.h"
#include "device/operations.h"
#include "device/page_set.h"
#include "term/terminal_text.h"

namespace mfpbox {

namespace {

// A page number as people type it; CLI11's own PositiveNumber check would
// name the largest double in its refusal.
const CLI::Validator kPageNumber(
    [](std::string& text) {
        if (PageSet::number(text)) return std::string();
        return std::string("give a page number from 1, such as --page 2 (or --pages 1-3,7)");
    },
    "PAGE");

}  // namespace

void OutputOptions::add_to(CLI::App& cmd, const std::string& what) {
    cmd.add_option("-o,--output", output,
                   "Write the one file to FILE, the " + what +
                       " into DIR (an existing directory, or a path ending in /), or - for "
                       "standard output")
        ->option_text("FILE|DIR/|-");
    cmd.add_option("--output-dir", output_dir, "Directory for the " + what + " (created)")
        ->option_text("DIR");
    CLI::Option* number = cmd.add_flag(
        "--numbered", numbered,
        "Keep an existing file: store the new one under a numbered name (the default)");
    CLI::Option* keep = cmd.add_flag("--no-clobber", no_clobber,
                                     "Keep an existing file and skip the new one (said \"kept\")");
    cmd.add_flag("--overwrite", overwrite, "Replace an existing file of the same name")
        ->excludes(keep)
        ->excludes(number);
    keep->excludes(number);
}

OutputFiles::Clobber OutputOptions::clobber() const {
    if (overwrite) return OutputFiles::Clobber::kOverwrite;
    return no_clobber ? OutputFiles::Clobber::kSkip : OutputFiles::Clobber::kNumber;
}

void OutputOptions::check(const Context& ctx) const {
    if (to_stdout() && ctx.json()) {
        throw CommandError(EXIT_USAGE,
                           "-o - and --json both write to standard output; give --output-dir DIR "
                           "for --json");
    }
    if (to_stdout() && isatty(STDOUT_FILENO)) {
        throw CommandError(EXIT_USAGE,
                           "-o - would write the file onto the terminal; redirect standard output "
                           "to a file or a program");
    }
}

OutputTarget OutputOptions::target(bool one_file, const std::string& several) const {
    if (to_stdout() && !one_file) {
        throw CommandError(EXIT_USAGE, "-o - writes one file to standard output; " + several +
                                           ", or --output-dir DIR");
    }
    return OutputTarget::resolve(output, output_dir, one_file);
}

void print_files(Context& ctx, const Json& files) {
    if (ctx.json()) return ctx.print_json(files);
    for (const Json& file : files.at("files")) {
        const std::string path = file.at("path").get<std::string>();
        if (path == "-") continue;
        std::string line = "saved " + path;
        if (file.value("kept", false)) {
            ctx.say("kept " + path +
                    " (it exists; --overwrite replaces it, --numbered stores "
                    "the new one beside it)");
            continue;
        }
        if (file.contains("kept_existing")) {
            line += " (" + file.at("kept_existing").get<std::string>() +
                    " exists and was kept; --overwrite replaces it)";
        }
        ctx.say(line);
    }
}

Json saving_files(Context& ctx, OutputFiles& out, const std::function<Json()>& fetch) {
    try {
        return fetch();
    } catch (const CommandError& e) {
        // What was saved before an interruption or a failure stays, and is said.
        const std::string before =
            e.code() == EXIT_INTERRUPTED ? " before the interruption" : " before the failure";
        for (const std::string& path : out.placed()) {
            if (path != "-") ctx.say("saved " + path + before);
        }
        throw;
    }
}

namespace {

// BOX, DOC, --page, --pages and the output options, which get and preview share.
struct PageCommand : Command {
    std::string box;
    std::string doc;
    unsigned int page = 1;
    std::string pages;
    OutputOptions output;
    CLI::Option* page_option = nullptr;
    CLI::Option* pages_option = nullptr;
    // get: each page checked whole in this format before it is kept.
    std::optional<PageFormat> check;

    void add_options(CLI::App& cmd) override {
        cmd.add_option("BOX", box, "user/NUMBER, fax/NUMBER or polling")->required();
        cmd.add_option("DOC", doc, "Document name")->required();
        output.add_to(cmd, "files");
        page_option = cmd.add_option("--page", page, "Page number, from 1")
                          ->check(kPageNumber)
                          ->capture_default_str();
        pages_option =
            cmd.add_option("--pages", pages, "Pages such as 1-3,7")->excludes(page_option);
    }

    // The pages asked for (every page with every_page) into the output.
    void fetch(Context& ctx, DownloadRequest request, bool every_page) {
        output.check(ctx);
        request.document = doc;
        if (!every_page)
            request.pages = pages.empty() ? PageSet::single(page) : PageSet::parse(pages);
        const OutputTarget target =
            output.target(!every_page && request.pages->count() == 1, "give one page");
        Session& session = ctx.session();
        request.box = session.box(box);
        OutputFiles out(target, output.clobber());
        if (check) out.check_pages_as(*check);
        print_files(ctx, saving_files(ctx, out, [&] { return download(session, request, out); }));
    }
};

struct GetCommand : PageCommand {
    bool all_pages = false;
    std::string type = "pdf";

    void add_options(CLI::App& cmd) override {
        PageCommand::add_options(cmd);
        cmd.add_flag("--all-pages", all_pages, "Every page, one file each")
            ->excludes(page_option)
            ->excludes(pages_option);
        cmd.add_option("--type", type, "File format: pdf, tiff, jpg or png")
            ->check(CLI::IsMember(image_type_names()))
            ->capture_default_str();
    }
    void run(Context& ctx) override {
        DownloadRequest request;
        request.image_type = image_type_named(type).value_or(image_types().front()).type;
        PageFormat format = PageFormat::kPdf;
        if (page_format_named(type, format)) check = format;
        fetch(ctx, request, all_pages);
    }
};

struct PreviewCommand : PageCommand {
    void run(Context& ctx) override {
        DownloadRequest request;
        request.preview = true;
        fetch(ctx, request, false);
    }
};

struct ThumbsCommand : Command {
    std::string box;
    std::vector<std::string> docs;
    OutputOptions output;

    void add_options(CLI::App& cmd) override {
        cmd.add_option("BOX", box, "user/NUMBER, fax/NUMBER or polling")->required();
        cmd.add_option("DOC", docs, "Document names");
        output.add_to(cmd, "images");
    }
    void run(Context& ctx) override {
        output.check(ctx);
        const OutputTarget target = output.target(docs.size() == 1, "name one document");
        Session& session = ctx.session();
        const BoxAddress where = session.box(box);
        OutputFiles out(target, output.clobber());
        print_files(ctx,
                    saving_files(ctx, out, [&] { return thumbnails(session, where, docs, out); }));
    }
};

}  // namespace

const CommandTable& transfer_commands() {
    static const CommandTable table = {
        {"", "get", "Download pages of a document into a directory", make_command<GetCommand>},
        {"", "preview", "Download the preview of a page", make_command<PreviewCommand>},
        {"", "thumbs", "Save the thumbnails of documents (all of the box when none is named)",
         make_command<ThumbsCommand>},
    };
    return table;
}

}  // namespace mfpbox
