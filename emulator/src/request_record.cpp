/*
 * Finds parts of a recorded request by name with linear searches in which the first match wins.
 * Returned pointers point into the record and last only while its lists are unchanged.
 */
#include "mfpemu/request_record.h"

#include <strings.h>

namespace mfpemu {

const Param* Param::child(const std::string& child_name) const {
    for (const Param& c : children) {
        // Compares the name as stored, prefix included, and not local_name as ParamReader does.
        if (c.name == child_name) return &c;
    }
    return nullptr;
}

const Param* RequestRecord::param(const std::string& name) const {
    for (const Param& p : params) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

std::string RequestRecord::value(const std::string& name) const {
    const Param* p = param(name);
    // An absent parameter and an empty one look the same here; param tells them apart.
    return p ? p->value : std::string();
}

std::vector<std::string> RequestRecord::param_names() const {
    std::vector<std::string> names;
    names.reserve(params.size());
    for (const Param& p : params) names.push_back(p.name);
    return names;
}

std::string RequestRecord::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        // HTTP header names ignore case, so "content-type" finds "Content-Type".
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    }
    return "";
}

}  // namespace mfpemu
