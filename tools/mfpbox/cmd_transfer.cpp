// get, preview, thumbs: files from the device.

#include "commands.h"
#include "exit_code.h"
#include "operations.h"

namespace mfpbox {

namespace {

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
    return tarnwick::IMAGE_TYPE_PNG;
}

struct TransferArgs {
    std::string box;
    std::string doc;
    unsigned int page = 1;
    bool all_pages = false;
    std::string type = "pdf";
    std::string dir = ".";

    DownloadSpec spec(bool preview) const {
        DownloadSpec spec;
        spec.box = BoxAddress::parse(box);
        spec.document = doc;
        spec.preview = preview;
        spec.page = page;
        spec.all_pages = all_pages;
        spec.image_type = image_type_of(type);
        spec.dir = dir;
        return spec;
    }
};

// BOX, DOC, --page and -o, which get and preview share.
CLI::Option* add_page_options(CLI::App& cmd, TransferArgs& args) {
    cmd.add_option("BOX", args.box, "user/NUMBER, fax/NUMBER or polling")->required();
    cmd.add_option("DOC", args.doc, "Document name")->required();
    cmd.add_option("-o,--output-dir", args.dir, "Directory for the files (created)")
        ->capture_default_str();
    return cmd.add_option("--page", args.page, "Page number, from 1")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
}

}  // namespace

void add_transfer_commands(CLI::App& app, Registry& registry) {
    auto get_args = std::make_shared<TransferArgs>();
    CLI::App* get = registry.add(
        app, "get", "Download pages of a document into a directory", [get_args](Context& ctx) {
            print_files(ctx, download(ctx.session(), get_args->spec(false)));
        });
    CLI::Option* page = add_page_options(*get, *get_args);
    get->add_flag("--all-pages", get_args->all_pages, "Every page, one file each")->excludes(page);
    get->add_option("--type", get_args->type, "File format: pdf, tiff, jpg or png")
        ->check(CLI::IsMember({"pdf", "tiff", "jpg", "png"}))
        ->capture_default_str();

    auto preview_args = std::make_shared<TransferArgs>();
    CLI::App* preview = registry.add(
        app, "preview", "Download the preview of a page", [preview_args](Context& ctx) {
            print_files(ctx, download(ctx.session(), preview_args->spec(true)));
        });
    add_page_options(*preview, *preview_args);

    auto thumb_box = std::make_shared<std::string>();
    auto thumb_docs = std::make_shared<std::vector<std::string>>();
    auto thumb_dir = std::make_shared<std::string>(".");
    CLI::App* thumbs = registry.add(
        app, "thumbs", "Save the thumbnails of documents (all of the box when none is named)",
        [=](Context& ctx) {
            print_files(ctx, thumbnails(ctx.session(), BoxAddress::parse(*thumb_box), *thumb_docs,
                                        *thumb_dir));
        });
    thumbs->add_option("BOX", *thumb_box, "user/NUMBER, fax/NUMBER or polling")->required();
    thumbs->add_option("DOC", *thumb_docs, "Document names");
    thumbs->add_option("-o,--output-dir", *thumb_dir, "Directory for the images (created)")
        ->capture_default_str();
}

}  // namespace mfpbox
