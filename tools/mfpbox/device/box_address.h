#pragma once

// Boxes on the command line: "user/0001", "fax/0001" and "polling".

#include <string>

#include "tarnwick/record.h"

namespace mfpbox {

struct BoxAddress {
    tarnwick::BOX_TYPE kind = tarnwick::BOX_TYPE_USER;
    std::string number;  // empty for the polling box

    // Throws CommandError (usage) for any other text.
    static BoxAddress parse(const std::string& text);
    // A box kind alone: "user" or "fax" (with allow_polling, also "polling").
    static tarnwick::BOX_TYPE parse_kind(const std::string& text, bool allow_polling);

    tarnwick::BoxHandle handle(const std::string& password = "") const;
    std::string text() const;
    // The text with the number's leading zeros dropped: "user/0002" and
    // "user/2" name one box.
    std::string key() const;
};

// Throws CommandError (usage) unless the device can copy (with move, move)
// a document from `from` to `to`: it takes only the destination's number and
// keeps the source's kind, so another kind would land in the wrong box, and
// the polling box takes no documents from another.
void check_transfer(const BoxAddress& from, const BoxAddress& to, bool move);

// "user/0001" for a path the device reported.
std::string box_text(tarnwick::BOX_TYPE kind, const std::string& number);
// "user", "fax", "polling", "all" or "unknown".
const char* kind_text(tarnwick::BOX_TYPE kind);

}  // namespace mfpbox
