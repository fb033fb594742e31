#pragma once

#include <string>

namespace tarnwick {

// Stores a caller's text in a record field; a null text is stored as empty.
inline void assign_text(std::string& field, const char* text) {
    if (text != nullptr) {
        field = text;
    } else {
        field.clear();
    }
}

}  // namespace tarnwick
