#pragma once

// Counts every heap allocation of the program, C and C++ alike (libcurl and
// pugixml allocate with malloc), by defining malloc and its relatives over
// glibc's own. Include it in exactly one source file of a program, and not
// together with allocation_counter.h (operator new ends in malloc).

#include <atomic>
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}

namespace tarnwick::testing {

inline std::atomic<long> malloc_counter{0};

// Allocations made so far in this program.
inline long malloc_count() { return malloc_counter.load(std::memory_order_relaxed); }

inline void count_malloc() { malloc_counter.fetch_add(1, std::memory_order_relaxed); }

}  // namespace tarnwick::testing

extern "C" {
void* malloc(std::size_t size) {
    tarnwick::testing::count_malloc();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    tarnwick::testing::count_malloc();
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    tarnwick::testing::count_malloc();
    return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    tarnwick::testing::count_malloc();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    tarnwick::testing::count_malloc();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    tarnwick::testing::count_malloc();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return 12;  // ENOMEM
    *out = p;
    return 0;
}
void free(void* p) { __libc_free(p); }
}
