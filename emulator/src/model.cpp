/*
 * Translates box kinds and security levels to their protocol words and back. Both directions must
 * keep the same spelling for a value to survive the round trip. Matching is exact and
 * case-sensitive, and any other text gives nullopt.
 */
#include "mfpemu/model.h"

namespace mfpemu {

const char* to_wire(BoxKind kind) {
    switch (kind) {
        case BoxKind::User:
            return "user_box";
        case BoxKind::Fax:
            return "fax_box";
        case BoxKind::FaxPolling:
            return "fax_polling_box";
    }
    // Reached only by a value outside the enumerators; box_kind_from_wire does not accept this
    // word back.
    return "unknown";
}

std::optional<BoxKind> box_kind_from_wire(std::string_view text) {
    if (text == "user_box") return BoxKind::User;
    if (text == "fax_box") return BoxKind::Fax;
    if (text == "fax_polling_box") return BoxKind::FaxPolling;
    return std::nullopt;
}

const char* to_wire(Security security) {
    return security == Security::Private ? "private" : "public";
}

std::optional<Security> security_from_wire(std::string_view text) {
    if (text == "private") return Security::Private;
    if (text == "public") return Security::Public;
    return std::nullopt;
}

}  // namespace mfpemu
