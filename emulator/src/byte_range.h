#pragma once

// The one byte range of a GET's Range header, against a file of known size.

#include <cstdint>
#include <string>

namespace mfpemu {

struct ByteRange {
    enum class Kind {
        Whole,          // no Range, or one the server may ignore (several ranges, other units)
        Part,           // bytes [first, last] of the file: 206
        Unsatisfiable,  // starts at or after the end of the file: 416
    };
    Kind kind = Kind::Whole;
    std::uint64_t first = 0;
    std::uint64_t last = 0;

    std::uint64_t length() const { return last - first + 1; }
    // "bytes FIRST-LAST/SIZE" for a part, "bytes */SIZE" when unsatisfiable.
    std::string content_range(std::uint64_t size) const;

    // "bytes=N-", "bytes=N-M" and "bytes=-SUFFIX"; M beyond the end is cut to it.
    static ByteRange of(const std::string& header, std::uint64_t size);
};

}  // namespace mfpemu
