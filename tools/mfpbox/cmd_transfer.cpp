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
};

}  // namespace

void add_transfer_commands(CLI::App& app, Registry& registry) {
    auto get_args = std::make_shared<TransferArgs>();
    CLI::App* get = registry.add(app, "get", "Download pages of a document into a directory",
                                 [get_args](Context& ctx) {
                                     DownloadSpec spec;
                                     spec.box = BoxAddress::parse(get_args->box);
                                     spec.document = get_args->doc;
                                     spec.page = get_args->page;
                                     spec.all_pages = get_args->all_pages;
                                     spec.image_type = image_type_of(get_args->type);
                                     spec.dir = get_args->dir;
                                     print_files(ctx, download(ctx.session(), spec));
                                 });
    get->add_option("BOX", get_args->box, "user/NUMBER, fax/NUMBER or polling")->required();
    get->add_option("DOC", get_args->doc, "Document name")->required();
    auto* page = get->add_option("--page", get_args->page, "Page number, from 1")
                     ->check(CLI::PositiveNumber)
                     ->capture_default_str();
    get->add_flag("--all-pages", get_args->all_pages, "Every page, one file each")->excludes(page);
    get->add_option("--type", get_args->type, "File format: pdf, tiff, jpg or png")
        ->check(CLI::IsMember({"pdf", "tiff", "jpg", "png"}))
        ->capture_default_str();
    get->add_option("-o,--output-dir", get_args->dir, "Directory for the files (created)")
        ->capture_default_str();

    auto preview_args = std::make_shared<TransferArgs>();
    CLI::App* preview = registry.add(app, "preview", "Download the preview of a page",
                                     [preview_args](Context& ctx) {
                                         DownloadSpec spec;
                                         spec.box = BoxAddress::parse(preview_args->box);
                                         spec.document = preview_args->doc;
                                         spec.preview = true;
                                         spec.page = preview_args->page;
                                         spec.dir = preview_args->dir;
                                         print_files(ctx, download(ctx.session(), spec));
                                     });
    preview->add_option("BOX", preview_args->box, "user/NUMBER, fax/NUMBER or polling")->required();
    preview->add_option("DOC", preview_args->doc, "Document name")->required();
    preview->add_option("--page", preview_args->page, "Page number, from 1")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    preview->add_option("-o,--output-dir", preview_args->dir, "Directory for the file (created)")
        ->capture_default_str();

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
