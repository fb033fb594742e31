#include "generated_files.h"

namespace mfpemu {

bool known_image_type(const std::string& text) {
    return text == "TIFF" || text == "PDF" || text == "JPG" || text == "PNG";
}

PreparedFile download_file(const DeviceSettings& settings, const BoxKey& box,
                           const std::string& box_number, const Document& doc, std::uint32_t page,
                           const std::string& image_type) {
    PreparedFile f;
    f.image_type = image_type;
    f.seed = std::string(to_wire(box.kind)) + "/" + box_number + "/" + doc.name + "/" +
             std::to_string(page) + "/" + image_type;
    f.size = doc.download_size != 0 ? doc.download_size : settings.download_size;
    return f;
}

PreparedFile thumbnail_file(const DeviceSettings& settings, const BoxKey& box,
                            const std::string& box_number, const Document& doc) {
    PreparedFile f;
    f.image_type = settings.thumbnail.image_type;
    f.seed = std::string("thumbnail/") + to_wire(box.kind) + "/" + box_number + "/" + doc.name;
    f.size = settings.thumbnail.image_bytes;
    return f;
}

}  // namespace mfpemu
