// get, preview, thumbs: files from the device.

#include "commands.h"
#include "exit_code.h"
#include "operations.h"

namespace mfpbox {

namespace {

// Writes to std::cout directly instead of through say, so the saved paths appear even with -q.
void print_files(Context& ctx, const Json& files) {
    if (ctx.json()) return ctx.print_json(files);
    for (const Json& file : files.at("files")) {
        std::cout << "saved " << file.at("path").get<std::string>() << '\n';
    }
}

tarnwick::IMAGE_TYPE image_type_of(const std::string& text) {
    if (text == "pdf") return tarnwick::IMAGE_TYPE_PDF;
    if (text == "tiff") return tarnwick::IMAGE_TYPE_TIFF;
    if (text == "jpg") return tarnwick::IMAGE_TYPE_JPG;
    // PNG is also the answer for unknown text, so callers must restrict the value first, as the
    // check on --type does.
    return tarnwick::IMAGE_TYPE_PNG;
}

// BOX, DOC, --page and -o, which get and preview share.
struct PageCommand : Command {
    std::string box;
    std::string doc;
    unsigned int page = 1;
    std::string dir = ".";
    // Kept so that a derived command can declare a conflict with --page. It is null until
    // add_options has run.
    CLI::Option* page_option = nullptr;

    void add_options(CLI::App& cmd) override {
        cmd.add_option("BOX", box, "user/NUMBER, fax/NUMBER or polling")->required();
        cmd.add_option("DOC", doc, "Document name")->required();
        cmd.add_option("-o,--output-dir", dir, "Directory for the files (created)")
            ->capture_default_str();
        page_option = cmd.add_option("--page", page, "Page number, from 1")
                          ->check(CLI::PositiveNumber)
                          ->capture_default_str();
    }

    // Fills in only what both commands share. The format and the all-pages choice keep the
    // defaults of DownloadRequest unless the caller sets them, as GetCommand does.
    DownloadRequest request(bool preview) const {
        DownloadRequest request;
        request.box = BoxAddress::parse(box);
        request.document = doc;
        request.preview = preview;
        request.page = page;
        request.dir = dir;
        return request;
    }
};

struct GetCommand : PageCommand {
    bool all_pages = false;
    std::string type = "pdf";

    void add_options(CLI::App& cmd) override {
        // Has to come first: it sets page_option, which excludes() needs on the next line. The
        // exclusion makes --page together with --all-pages a parsing error.
        PageCommand::add_options(cmd);
        cmd.add_flag("--all-pages", all_pages, "Every page, one file each")->excludes(page_option);
        cmd.add_option("--type", type, "File format: pdf, tiff, jpg or png")
            ->check(CLI::IsMember({"pdf", "tiff", "jpg", "png"}))
            ->capture_default_str();
    }
    void run(Context& ctx) override {
        DownloadRequest wanted = request(false);
        wanted.all_pages = all_pages;
        wanted.image_type = image_type_of(type);
        print_files(ctx, download(ctx.session(), wanted));
    }
};

// Adds no options of its own, so --type and --all-pages are unknown to preview; the true passed to
// request is what separates it from get.
struct PreviewCommand : PageCommand {
    void run(Context& ctx) override { print_files(ctx, download(ctx.session(), request(true))); }
};

struct ThumbsCommand : Command {
    std::string box;
    std::vector<std::string> docs;
    std::string dir = ".";

    void add_options(CLI::App& cmd) override {
        cmd.add_option("BOX", box, "user/NUMBER, fax/NUMBER or polling")->required();
        // Optional, unlike BOX: with no names the empty list is passed on and stands for every
        // document of the box.
        cmd.add_option("DOC", docs, "Document names");
        cmd.add_option("-o,--output-dir", dir, "Directory for the images (created)")
            ->capture_default_str();
    }
    void run(Context& ctx) override {
        print_files(ctx, thumbnails(ctx.session(), BoxAddress::parse(box), docs, dir));
    }
};

}  // namespace

// The empty first column puts these commands at the top level. The table is built on the first
// call and lives until the program ends.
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
