#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "tarnwick/log.h"

namespace tarnwick {

// An index past a list's end comes from a caller's loop or from counts the
// device reported: it gets one WARN line and a shared empty record, never a
// read out of bounds. caller names the reading call, as in "Class::method".
template <typename T>
const T& at_or_empty(const std::vector<T>& list, long long index, const char* caller) {
    if (index >= 0 && static_cast<unsigned long long>(index) < list.size()) {
        return list[static_cast<std::size_t>(index)];
    }
    static const T empty;
    LogManager::log().puts(Log::WARN, "%s(%lld) out of range[%zu]", caller, index, list.size());
    return empty;
}

// The same for a list of owned records, which never holds a null one.
template <typename T>
const T& at_or_empty(const std::vector<std::unique_ptr<T>>& list, long long index,
                     const char* caller) {
    if (index >= 0 && static_cast<unsigned long long>(index) < list.size()) {
        return *list[static_cast<std::size_t>(index)];
    }
    static const T empty;
    LogManager::log().puts(Log::WARN, "%s(%lld) out of range[%zu]", caller, index, list.size());
    return empty;
}

// The entry that an entry's elements fill: the one made last. An element
// before the first entry has nothing to fill and gets a WARN line.
template <typename T>
T* last_entry(std::vector<T>& list, const char* caller, const char* element) {
    if (!list.empty()) {
        return &list.back();
    }
    LogManager::log().puts(Log::WARN, "%s No entry for [%s]", caller, element);
    return nullptr;
}

}  // namespace tarnwick
