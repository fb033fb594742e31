#pragma once

// How the device names a box internally: its kind and the numeric value of its
// number, so that " 5 ", "5" and "0005" are the same box.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mfpemu/model.h"

namespace mfpemu {

struct BoxKey {
    BoxKind kind = BoxKind::User;
    std::uint32_t number = 0;  // always 0 for the polling box

    bool operator<(const BoxKey& o) const {
        return kind != o.kind ? kind < o.kind : number < o.number;
    }
    bool operator==(const BoxKey& o) const { return kind == o.kind && number == o.number; }
};

// The value of a box number text: white space around it is ignored, the rest
// must be 1 to 9 decimal digits. nullopt for anything else (empty, signs, letters).
std::optional<std::uint32_t> parse_box_number(std::string_view text);

// The text without the blanks around it.
std::string trim_blanks(std::string_view text);

// The key of the polling box.
inline BoxKey polling_key() { return BoxKey{BoxKind::FaxPolling, 0}; }

}  // namespace mfpemu
