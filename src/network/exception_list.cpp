#include "network/exception_list.h"

namespace tarnwick {

namespace {

// The six separators, and NUL: a text from the environment cannot hold one,
// and an entry must not end inside its own value.
const std::string kSeparators(" *,;\t\n\0", 7);

}  // namespace

ExceptionList ExceptionList::parse(const std::string& text) {
    ExceptionList list;
    std::size_t pos = 0;
    while ((pos = text.find_first_not_of(kSeparators, pos)) != std::string::npos) {
        const std::size_t end = text.find_first_of(kSeparators, pos);
        const std::string token = text.substr(pos, end - pos);
        pos = end;
        if (token == "<local>") {
            list.bypass_local = true;
        } else {
            list.entries.emplace_back(token.c_str());
        }
    }
    return list;
}

}  // namespace tarnwick
