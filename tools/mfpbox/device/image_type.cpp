#include "device/image_type.h"

namespace mfpbox {

std::optional<tarnwick::IMAGE_TYPE> image_type_named(const std::string& name) {
    if (name == "pdf") return tarnwick::IMAGE_TYPE_PDF;
    if (name == "tiff") return tarnwick::IMAGE_TYPE_TIFF;
    if (name == "jpg") return tarnwick::IMAGE_TYPE_JPG;
    if (name == "png") return tarnwick::IMAGE_TYPE_PNG;
    return std::nullopt;
}

}  // namespace mfpbox
