#pragma once

// Counts heap allocations made through operator new, and their bytes, by
// replacing the global allocation functions. Include it in exactly one
// source file of a program: it defines them.

#include <atomic>
#include <cstdlib>
#include <new>

namespace tarnwick::testing {

inline std::atomic<long long> allocated_bytes{0};

// Bytes requested through operator new so far in this program.
inline long long allocated_byte_count() { return allocated_bytes.load(); }

inline void* metered_allocation(std::size_t size) noexcept {
    allocated_bytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

inline void* metered_allocation_or_throw(std::size_t size) {
    if (void* p = metered_allocation(size)) return p;
    throw std::bad_alloc();
}

}  // namespace tarnwick::testing

void* operator new(std::size_t size) {
    return tarnwick::testing::metered_allocation_or_throw(size);
}
void* operator new[](std::size_t size) {
    return tarnwick::testing::metered_allocation_or_throw(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return tarnwick::testing::metered_allocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return tarnwick::testing::metered_allocation(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
