#pragma once

// Replaces the global allocation functions with ones that allocate through
// tarnwick::testing::replaced_allocation, which the including program defines
// (null means out of memory), and free with std::free. Include it in exactly
// one source file of a program.

#include <cstdlib>
#include <new>

namespace tarnwick::testing {

void* replaced_allocation(std::size_t size) noexcept;

inline void* replaced_allocation_or_throw(std::size_t size) {
    if (void* p = replaced_allocation(size)) return p;
    throw std::bad_alloc();
}

}  // namespace tarnwick::testing

void* operator new(std::size_t size) {
    return tarnwick::testing::replaced_allocation_or_throw(size);
}
void* operator new[](std::size_t size) {
    return tarnwick::testing::replaced_allocation_or_throw(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return tarnwick::testing::replaced_allocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return tarnwick::testing::replaced_allocation(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
