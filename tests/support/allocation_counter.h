#pragma once

// Counts heap allocations by replacing the global allocation functions.
// Include it in exactly one source file of a program: it defines them.

#include <atomic>
#include <cstdlib>

namespace tarnwick::testing {

inline std::atomic<long> allocation_counter{0};
inline std::atomic<long long> allocation_bytes{0};

// Allocations made so far in this program.
inline long allocation_count() { return allocation_counter.load(std::memory_order_relaxed); }
// Bytes they asked for.
inline long long allocated_byte_count() { return allocation_bytes.load(std::memory_order_relaxed); }

inline void* counted_allocation(std::size_t size) noexcept {
    allocation_counter.fetch_add(1, std::memory_order_relaxed);
    allocation_bytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

// The program's allocation functions count through this.
inline void* replaced_allocation(std::size_t size) noexcept { return counted_allocation(size); }

}  // namespace tarnwick::testing

#include "support/replaced_operator_new.h"
