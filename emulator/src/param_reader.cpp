/*
 * Looks up a request's parameters and converts their text to the type the caller asks for.
 * Matching goes through is throughout; the accessors for required values fail when nothing is
 * found, and the conversions refuse text they cannot read. Returned pointers and references point
 * into the caller's parameters, so they last only as long as those stay alive and unchanged.
 */
#include "param_reader.h"

#include "device_error.h"

namespace mfpemu {

bool ParamReader::is(const Param& p, const char* name) const {
    return p.local_name == name && (p.namespace_uri.empty() || p.namespace_uri == namespace_);
}

const Param* ParamReader::find(const char* name) const {
    // Of several parameters with the same name, the first in request order wins.
    for (const Param& p : params_) {
        if (is(p, name)) return &p;
    }
    return nullptr;
}

const Param& ParamReader::required(const char* name) const {
    const Param* p = find(name);
    if (!p) fail(kInvalidParameter, name);
    return *p;
}

const std::string& ParamReader::text(const char* name) const { return required(name).value; }

std::string ParamReader::text_or_empty(const char* name) const {
    const Param* p = find(name);
    return p ? p->value : std::string();
}

bool ParamReader::flag(const char* name) const {
    const std::string& v = text(name);
    if (v == "true") return true;
    if (v == "false") return false;
    fail(kInvalidParameter, name);
}

std::uint32_t ParamReader::number(const char* name) const {
    const std::string& v = text(name);
    auto first = v.find_first_not_of(" \t\r\n\v\f");
    auto last = v.find_last_not_of(" \t\r\n\v\f");
    // An empty or all-blank value has no digit to read; past this check, last is a valid index
    // too.
    if (first == std::string::npos) fail(kInvalidParameter, name);
    std::uint64_t value = 0;
    for (auto i = first; i <= last; ++i) {
        char c = v[i];
        // Signs and blanks between digits are refused here, while leading zeros pass: " 007 "
        // gives 7.
        if (c < '0' || c > '9') fail(kInvalidParameter, name);
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checking after every digit also keeps the 64-bit sum from overflowing, as it is at most
        // 4294967295 before the next multiplication. "4294967296" is refused at its last digit.
        if (value > UINT32_MAX) fail(kInvalidParameter, name);
    }
    return static_cast<std::uint32_t>(value);
}

BoxKind ParamReader::box_kind(const char* name) const {
    auto kind = box_kind_from_wire(text(name));
    if (!kind) fail(kInvalidParameter, name);
    return *kind;
}

Security ParamReader::security(const char* name) const {
    auto mode = security_from_wire(text(name));
    if (!mode) fail(kInvalidParameter, name);
    return *mode;
}

const Param* ParamReader::child(const Param& parent, const char* name) const {
    for (const Param& c : parent.children) {
        if (is(c, name)) return &c;
    }
    return nullptr;
}

const std::string& ParamReader::text_of(const Param& parent, const char* name) const {
    const Param* p = child(parent, name);
    if (!p) fail(kInvalidParameter, name);
    return p->value;
}

std::string ParamReader::text_or_empty_of(const Param& parent, const char* name) const {
    const Param* p = child(parent, name);
    return p ? p->value : std::string();
}

std::vector<const Param*> ParamReader::entries(const char* list, const char* entry) const {
    const Param& container = required(list);
    std::vector<const Param*> found;
    for (const Param& c : container.children) {
        // Elements that do not match are skipped when at least one other does.
        if (is(c, entry)) found.push_back(&c);
    }
    if (found.empty() && !container.children.empty()) fail(kInvalidParameter, list);
    return found;
}

}  // namespace mfpemu
