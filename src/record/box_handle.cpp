/*
 * Holds a box's type, number and password as request data; both texts go through assign_text, in
 * the constructor as in the setters.
 */
#include "record/text_field.h"
#include "tarnwick/record.h"

namespace tarnwick {

BoxHandle::BoxHandle() = default;

BoxHandle::BoxHandle(BOX_TYPE type, const char* no, const char* pass) : type_(type) {
    assign_text(no_, no);
    assign_text(pass_, pass);
}

void BoxHandle::set_no(const char* no) { assign_text(no_, no); }

void BoxHandle::set_pass(const char* pass) { assign_text(pass_, pass); }

const char* BoxHandle::get_type_str() const { return SoapConst::get_box_type_str(type_); }

}  // namespace tarnwick
