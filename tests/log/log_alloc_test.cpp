// A filtered line must cost no heap allocation. This program replaces the
// global allocation functions to count calls.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>

#include "tarnwick/log.h"

namespace {
std::atomic<long> allocations{0};

void* counted(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace tarnwick {
namespace {

TEST(LogAllocation, FilteredCallsAllocateNothing) {
    Log log;
    std::ostringstream out;
    log.append_output(&out);
    const std::string big(4000, 'z');

    // The counter itself works: an enabled line allocates.
    long start = allocations.load();
    log.puts(Log::INFO, "%s", big.c_str());
    EXPECT_GT(allocations.load(), start);

    const struct {
        const char* name;
        bool enable;
        Log::LOG_LEVEL minimum;
        bool keep_output;
    } cases[] = {{"below minimum", true, Log::WARN, true},
                 {"disabled", false, Log::FINE, true},
                 {"no output", true, Log::FINE, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.set_enable(c.enable);
        log.set_level(c.minimum);
        if (!c.keep_output) {
            log.remove_all_output();
        }
        out.str("");
        start = allocations.load();
        for (int i = 0; i < 100; ++i) {
            log.puts(Log::FINE, "trace %s %d %f", big.c_str(), i, 1.5);
        }
        EXPECT_EQ(allocations.load(), start);
        EXPECT_EQ(out.str(), "");
        log.set_enable(true);
        log.set_level(Log::FINE);
        log.append_output(&out);
    }
}

}  // namespace
}  // namespace tarnwick
