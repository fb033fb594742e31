#pragma once

#include "tarnwick/record.h"

namespace tarnwick {

// Reads the document records of the library's own classes straight from
// their element, with the lines and defaults of their reflect_attributes.
struct DocFields {
    // False, with nothing read, for a class of the application's own, whose
    // reflect_attributes is to be used.
    static bool read(BaseDocInfo& record, const XmlNode& node);
};

}  // namespace tarnwick
