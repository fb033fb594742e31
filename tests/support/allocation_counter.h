#pragma once

// Counts heap allocations by replacing the global allocation functions.
// Include it in exactly one source file of a program: it defines them.

#include <atomic>
#include <cstdlib>
#include <new>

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

inline void* counted_allocation_or_throw(std::size_t size) {
    if (void* p = counted_allocation(size)) return p;
    throw std::bad_alloc();
}

}  // namespace tarnwick::testing

void* operator new(std::size_t size) {
    return tarnwick::testing::counted_allocation_or_throw(size);
}
void* operator new[](std::size_t size) {
    return tarnwick::testing::counted_allocation_or_throw(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return tarnwick::testing::counted_allocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return tarnwick::testing::counted_allocation(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
