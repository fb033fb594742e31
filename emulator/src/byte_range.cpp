/*
 * Turns a Range header into the one span of bytes to send, checked against the file's size, and
 * writes the matching Content-Range value. Headers it cannot use give the whole file, while a
 * well-formed range with nothing to send is unsatisfiable.
 */
#include "byte_range.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace mfpemu {

namespace {

// A decimal number of at most 19 digits (no sign, no blanks).
std::optional<std::uint64_t> decimal(const std::string& text) {
    // 19 nines are below 2^64, so the sum cannot overflow.
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

}  // namespace

std::string ByteRange::content_range(std::uint64_t size) const {
    if (kind == Kind::Unsatisfiable) return "bytes */" + std::to_string(size);
    return "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
           std::to_string(size);
}

ByteRange ByteRange::of(const std::string& header, std::uint64_t size) {
    const std::string unit = "bytes=";
    ByteRange whole;
    if (header.compare(0, unit.size(), unit) != 0) return whole;
    const std::string spec = header.substr(unit.size());
    const std::size_t dash = spec.find('-');
    if (dash == std::string::npos || spec.find(',') != std::string::npos) return whole;
    auto first = decimal(spec.substr(0, dash));
    auto last = decimal(spec.substr(dash + 1));
    ByteRange r;
    if (!first) {
        // The last SUFFIX bytes.
        if (!last || dash != 0) return whole;
        if (*last == 0 || size == 0) return ByteRange{Kind::Unsatisfiable};
        r.kind = Kind::Part;
        // For size 1000, "-200" gives 800-999; a suffix longer than the file starts at 0.
        r.first = size - std::min(*last, size);
        r.last = size - 1;
        return r;
    }
    // An empty end means up to the last byte; a malformed or backward one voids the header.
    if (dash + 1 < spec.size() && (!last || *last < *first)) return whole;
    if (*first >= size) return ByteRange{Kind::Unsatisfiable};
    r.kind = Kind::Part;
    r.first = *first;
    // first < size here, so size - 1 cannot wrap.
    r.last = last ? std::min(*last, size - 1) : size - 1;
    return r;
}

}  // namespace mfpemu
