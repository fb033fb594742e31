#pragma once

#include "record/reader_lines.h"
#include "tarnwick/record.h"

namespace tarnwick {

// What the attributes "BoxKind" and "BoxNumber" of a "BoxBaseInfo" element
// (null when missing) give a path, by the rules of
// BoxPath::set_box_base_info: both change together or not at all.
void apply_box_base_attributes(BoxPath& path, const char* kind, const char* number,
                               ReaderLines& lines);

}  // namespace tarnwick
