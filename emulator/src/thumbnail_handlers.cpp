// getThumbnail: documents' records and their images.

#include <string>
#include <vector>

#include "base64.h"
#include "box_access.h"
#include "device_error.h"
#include "generated_files.h"
#include "handler.h"
#include "soap_response.h"
#include "xml_records.h"

namespace mfpemu {

namespace {

// The documents asked for: the library's one "DocumentName", or a
// "ThumbnailDocList" of "DocumentInfo" entries as list-minded clients send.
std::vector<std::string> requested_names(const HandlerContext& ctx) {
    if (!ctx.params.find("ThumbnailDocList")) return {ctx.params.text("DocumentName")};
    std::vector<std::string> names;
    for (const Param* entry : ctx.params.entries("ThumbnailDocList", "DocumentInfo")) {
        names.push_back(ctx.params.text_of(*entry, "DocumentName"));
    }
    return names;
}

void write_thumbnail(HandlerContext& ctx, const BoxKey& key, const Document& doc) {
    const ThumbnailStyle& style = ctx.state.settings.thumbnail;
    std::string number = display_number(ctx.state, key);
    std::string image = thumbnail_file(ctx.state, key, number, doc).bytes();

    pugi::xml_node root = ctx.out.append_child("THUMBNAIL");
    write_box_base(root, to_wire(key.kind), number);
    write_document(root, key.kind, doc);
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

// One THUMBNAIL per document asked for, in order; a name the box does not
// hold refuses the whole request.
void get_thumbnail(HandlerContext& ctx) {
    BoxKey key = opened_box(ctx.state, ctx.params);
    std::vector<const Document*> docs;
    for (const std::string& name : requested_names(ctx)) {
        const Document* doc = ctx.state.documents.find(key, name);
        if (!doc) fail(kDocumentNotFound, name);
        docs.push_back(doc);
    }
    for (const Document* doc : docs) write_thumbnail(ctx, key, *doc);
}

}  // namespace

void add_thumbnail_handlers(HandlerTable& table) { table["getThumbnail"] = &get_thumbnail; }

}  // namespace mfpemu
