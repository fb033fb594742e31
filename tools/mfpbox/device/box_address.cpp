/*
 * Turns the box names typed by the user, such as "user/12" or "polling", into a kind and a number,
 * and back into text. Parsing rejects malformed names with a usage error, so a parsed address can
 * go straight into a handle for the client library. The polling box has no number, which is why
 * several functions treat it apart. All text output goes through one formatter, so messages and
 * keys spell a box the same way.
 */
#include "device/box_address.h"

#include <cctype>

#include "base/exit_code.h"

namespace mfpbox {

using tarnwick::BOX_TYPE;

namespace {

const char* const kBoxUsage = "; name a box as user/NUMBER, fax/NUMBER or polling";

// Accepts one to nine digits. The upper limit keeps the value at 999999999 or below, which fits a
// 32-bit int.
bool all_digits(const std::string& text) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        // The cast matters because isdigit is undefined for negative values, which a plain char
        // can hold for non-ASCII bytes.
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

BOX_TYPE BoxAddress::parse_kind(const std::string& text, bool allow_polling) {
    if (text == "user") return tarnwick::BOX_TYPE_USER;
    if (text == "fax") return tarnwick::BOX_TYPE_FAX;
    // With allow_polling false, "polling" falls through to the error, whose text offers only user
    // and fax.
    if (allow_polling && text == "polling") return tarnwick::BOX_TYPE_FAX_POLLING;
    throw CommandError(EXIT_USAGE, "unknown box kind \"" + text + "\"; use user or fax");
}

BoxAddress BoxAddress::parse(const std::string& text) {
    BoxAddress box;
    if (text == "polling") {
        box.kind = tarnwick::BOX_TYPE_FAX_POLLING;
        return box;
    }
    const auto slash = text.find('/');
    if (slash == std::string::npos) {
        throw CommandError(EXIT_USAGE, "bad box \"" + text + "\"" + kBoxUsage);
    }
    const std::string kind = text.substr(0, slash);
    // Everything after the first slash, so "user/1/2" gives "1/2" and "user/" gives nothing; both
    // fail the digit check below. Leading zeros are kept as typed.
    box.number = text.substr(slash + 1);
    if (kind == "user") {
        box.kind = tarnwick::BOX_TYPE_USER;
    } else if (kind == "fax") {
        box.kind = tarnwick::BOX_TYPE_FAX;
    } else {
        throw CommandError(EXIT_USAGE, "bad box kind in \"" + text + "\"" + kBoxUsage);
    }
    if (!all_digits(box.number)) {
        throw CommandError(EXIT_USAGE, "bad box number in \"" + text + "\"" + kBoxUsage);
    }
    return box;
}

tarnwick::BoxHandle BoxAddress::handle(const std::string& password) const {
    return tarnwick::BoxHandle(kind, number.c_str(), password.c_str());
}

void check_transfer(const BoxAddress& from, const BoxAddress& to, bool move) {
    // Equal kinds are not enough, since two polling addresses are refused as well. user/1 to
    // user/2 passes; user/1 to fax/2 throws.
    if (from.kind == to.kind && to.kind != tarnwick::BOX_TYPE_FAX_POLLING) return;
    throw CommandError(EXIT_USAGE, std::string("doc ") + (move ? "mv" : "cp") + ": the device " +
                                       (move ? "moves" : "copies") +
                                       " documents only between boxes of one kind, and " +
                                       from.text() + " and " + to.text() +
                                       " are not; give a destination user/N for a user "
                                       "box, fax/N for a fax box");
}

std::string BoxAddress::text() const { return box_text(kind, number); }

// Drops leading zeros so that different spellings of a number compare equal: "user/007" and
// "user/7" both give "user/7". A number of zeros only, or none at all, has no digit to start from
// and keeps its plain text.
std::string BoxAddress::key() const {
    const std::size_t digit = number.find_first_not_of('0');
    if (number.empty() || digit == std::string::npos) return text();
    return box_text(kind, number.substr(digit));
}

const char* kind_text(BOX_TYPE kind) {
    // There is no default case, so compilers that check enum switches can point out a new kind.
    // Values not listed end at "unknown".
    switch (kind) {
        case tarnwick::BOX_TYPE_USER:
            return "user";
        case tarnwick::BOX_TYPE_FAX:
            return "fax";
        case tarnwick::BOX_TYPE_FAX_POLLING:
            return "polling";
        case tarnwick::BOX_TYPE_ALL:
            return "all";
        case tarnwick::BOX_TYPE_UNKNOWN:
            break;
    }
    return "unknown";
}

std::string box_text(BOX_TYPE kind, const std::string& number) {
    if (kind == tarnwick::BOX_TYPE_FAX_POLLING) return "polling";
    return std::string(kind_text(kind)) + "/" + number;
}

}  // namespace mfpbox
