/*
 * Prepares the file behind a download or a thumbnail: either a drawn picture of the page or only a
 * seed and a size. Both builders set the image type and the seed first, then branch on a rendered
 * flag. The drawn branch goes through the picture cache in the device state and takes the size
 * from the resulting bytes. Nothing here locks, so the caller must already hold the lock that
 * guards the state.
 */
#include "generated_files.h"

#include <stdexcept>

#include "device_error.h"
#include "page_picture.h"

namespace mfpemu {

namespace {

// What the pages of a document of the box show.
PageText page_text(const DeviceState& state, const BoxKey& box, const std::string& box_number,
                   const Document& doc, std::uint32_t page) {
    PageText t;
    if (box.kind == BoxKind::FaxPolling) {
        t.box = "Fax polling box";
    } else {
        t.box = std::string(box.kind == BoxKind::User ? "User box " : "Fax box ") + box_number;
        // A box that is not found, or has no name, is shown by number alone: "User box 12" rather
        // than "User box 12 Sales".
        const Box* b = state.boxes.find(box);
        if (b && !b->name.empty()) t.box += " " + b->name;
    }
    t.document = doc.name;
    t.page = page;
    t.page_count = doc.page_count;
    t.page_size = doc.page_size;
    // A "mixed" document counts as colour; every other value is drawn grey.
    t.color = doc.color == "color" || doc.color == "mixed";
    return t;
}

// Every PageText field must be part of the key, or a changed document would get the picture drawn
// for its old values. Page 2 of 5 on A4 in colour ends in "2/5", "A4" and "color", each on its own
// line.
std::string cache_key(const PageText& t, const std::string& kind, const std::string& image_type) {
    return kind + '\n' + image_type + '\n' + t.box + '\n' + t.document + '\n' +
           std::to_string(t.page) + '/' + std::to_string(t.page_count) + '\n' + t.page_size +
           (t.color ? "\ncolor" : "\ngrey");
}

// The picture as a prepared file, from the cache or drawn now.
PreparedFile picture_file(DeviceState& state, PreparedFile f, const PageText& text,
                          bool thumbnail) {
    const std::string type = f.image_type;
    try {
        // The lambda borrows `text` and `type` by reference, so it may run only during this call.
        f.content = state.pictures.get(
            cache_key(text, thumbnail ? "thumbnail" : "page", type),
            [&] { return thumbnail ? render_thumbnail(text, type) : render_page(text, type); });
    } catch (const std::exception& e) {
        // The seed in the message tells which file failed. The code below dereferences f.content,
        // so it relies on this call not returning.
        fail(kFileNotMade, f.seed + ": " + e.what());
    }
    f.size = f.content->size();
    return f;
}

}  // namespace

bool known_image_type(const std::string& text) {
    return text == "TIFF" || text == "PDF" || text == "JPG" || text == "PNG";
}

PreparedFile download_file(DeviceState& state, const BoxKey& box, const std::string& box_number,
                           const Document& doc, std::uint32_t page, const std::string& image_type) {
    PreparedFile f;
    f.image_type = image_type;
    // Page 2 of "Report" in user box 3 as PDF gives "user_box/3/Report/2/PDF".
    f.seed = std::string(to_wire(box.kind)) + "/" + box_number + "/" + doc.name + "/" +
             std::to_string(page) + "/" + image_type;
    if (doc.rendered)
        return picture_file(state, std::move(f), page_text(state, box, box_number, doc, page),
                            false);
    // A download_size of 0 means the document sets none and the device-wide size applies.
    f.size = doc.download_size != 0 ? doc.download_size : state.settings.download_size;
    return f;
}

PreparedFile thumbnail_file(DeviceState& state, const BoxKey& box, const std::string& box_number,
                            const Document& doc) {
    const ThumbnailStyle& style = state.settings.thumbnail;
    PreparedFile f;
    f.image_type = style.image_type;
    f.seed = std::string("thumbnail/") + to_wire(box.kind) + "/" + box_number + "/" + doc.name;
    // A thumbnail always pictures page 1, whatever the page count.
    if (style.rendered)
        return picture_file(state, std::move(f), page_text(state, box, box_number, doc, 1), true);
    f.size = style.image_bytes;
    return f;
}

}  // namespace mfpemu
