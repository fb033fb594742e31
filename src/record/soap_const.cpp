#include <cstring>

#include "tarnwick/record.h"

namespace tarnwick {

namespace {

// One shared constant for the value 0 of every table.
const char kUnknown[] = "unknown";

template <std::size_t N>
const char* text_at(const char* const (&table)[N], std::int32_t value) {
    // A caller may store any 32-bit value through a record's setter; a value
    // with no entry reads as unknown instead of past the table.
    if (value < 0 || static_cast<std::size_t>(value) >= N) return kUnknown;
    return table[value];
}

template <std::size_t N>
std::int32_t index_of(const char* const (&table)[N], const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    for (std::size_t i = 0; i < N; ++i) {
        if (std::strcmp(table[i], text) == 0) return static_cast<std::int32_t>(i);
    }
    return 0;
}

}  // namespace

const char* const SoapConst::box_type[5] = {kUnknown, "all", "user_box", "fax_box",
                                            "fax_polling_box"};
const char* const SoapConst::security_mode[3] = {kUnknown, "private", "public"};
const char* const SoapConst::image_type[5] = {kUnknown, "TIFF", "PDF", "JPG", "PNG"};

const char* SoapConst::get_box_type_str(BOX_TYPE type) { return text_at(box_type, type); }

const char* SoapConst::get_security_mode_str(SECURITY_MODE mode) {
    return text_at(security_mode, mode);
}

const char* SoapConst::get_image_type_str(IMAGE_TYPE type) { return text_at(image_type, type); }

BOX_TYPE SoapConst::get_box_type(const char* text) {
    return static_cast<BOX_TYPE>(index_of(box_type, text));
}

IMAGE_TYPE SoapConst::get_image_type(const char* text) {
    return static_cast<IMAGE_TYPE>(index_of(image_type, text));
}

}  // namespace tarnwick
