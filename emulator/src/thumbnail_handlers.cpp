// getThumbnail: one document's record and its image.

#include "base64.h"
#include "box_access.h"
#include "device_error.h"
#include "generated_files.h"
#include "handler.h"
#include "soap_response.h"
#include "xml_records.h"

namespace mfpemu {

namespace {

void get_thumbnail(HandlerContext& ctx) {
    BoxKey key = opened_box(ctx.state, ctx.params);
    const std::string& name = ctx.params.text("DocumentName");
    const Document* doc = ctx.state.documents.find(key, name);
    if (!doc) fail(kDocumentNotFound, name);

    const ThumbnailStyle& style = ctx.state.settings.thumbnail;
    std::string number = display_number(ctx.state, key);
    std::string image = thumbnail_file(ctx.state, key, number, *doc).bytes();

    pugi::xml_node root = ctx.out.append_child("THUMBNAIL");
    write_box_base(root, to_wire(key.kind), number);
    write_document(root, key.kind, *doc);
    pugi::xml_node holder = style.in_image_element ? root.append_child("Image") : root;
    if (style.with_image_data) {
        add_text(holder, "ImageData", base64_encode(image, style.line_length));
    }
    if (style.with_image_size) {
        add_uint(holder, "ImageSize",
                 style.reported_size.value_or(static_cast<std::uint32_t>(image.size())));
    }
    if (style.with_image_type) add_text(holder, "ImageType", style.image_type);
}

}  // namespace

void add_thumbnail_handlers(HandlerTable& table) { table["getThumbnail"] = &get_thumbnail; }

}  // namespace mfpemu
