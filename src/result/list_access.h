#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

#include "tarnwick/log.h"

namespace tarnwick {

// A list holds its records either by value or, where the record's class
// varies, owned by pointer (never null).
template <typename T>
const T& record_of(const T& entry) {
    return entry;
}
template <typename T>
const T& record_of(const std::unique_ptr<T>& entry) {
    return *entry;
}

// An index past a list's end comes from a caller's loop or from counts the
// device reported: it gets one WARN line and a shared empty record, never a
// read out of bounds. caller names the reading call, as in "Class::method".
template <typename Entry>
const auto& at_or_empty(const std::vector<Entry>& list, long long index, const char* caller) {
    if (index >= 0 && static_cast<unsigned long long>(index) < list.size()) {
        return record_of(list[static_cast<std::size_t>(index)]);
    }
    using Record = std::remove_cv_t<std::remove_reference_t<decltype(record_of(list.front()))>>;
    static const Record empty;
    LogManager::log().puts(Log::WARN, "%s(%lld) out of range[%zu]", caller, index, list.size());
    return static_cast<const Record&>(empty);
}

// Room for the records a list announces, so that the list is not moved while
// it grows; bounded, as the count is the device's word.
template <typename Entry>
void reserve_announced(std::vector<Entry>& list, unsigned long long count) {
    constexpr unsigned long long kLimit = 100000;
    list.reserve(static_cast<std::size_t>(std::min(count, kLimit)));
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
