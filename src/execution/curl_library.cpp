#include <curl/curl.h>
#include <malloc.h>
#include <string.h>

#include <cstdlib>

namespace tarnwick {

namespace {

// libcurl keeps what it sends and receives (request envelopes with their
// passwords) in buffers it frees and reallocates as it goes: each is wiped
// before it goes back to the allocator, so no freed block still holds a
// secret while a process runs for months.
void wiping_free(void* block) {
    if (block == nullptr) return;
    explicit_bzero(block, malloc_usable_size(block));
    std::free(block);
}

void* wiping_realloc(void* block, size_t size) {
    if (block == nullptr) return std::malloc(size);
    if (size == 0) {
        wiping_free(block);
        return nullptr;
    }
    const size_t held = malloc_usable_size(block);
    void* moved = std::malloc(size);
    if (moved == nullptr) return nullptr;
    memcpy(moved, block, held < size ? held : size);
    wiping_free(block);
    return moved;
}

char* copied_string(const char* text) {
    const size_t size = strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr) memcpy(copy, text, size);
    return copy;
}

void* plain_malloc(size_t size) { return std::malloc(size); }
void* plain_calloc(size_t count, size_t size) { return std::calloc(count, size); }

// libcurl's global set-up is not thread-safe, so it runs once while the
// library loads, before any worker exists. It is never undone: a worker that
// was abandoned may still be finishing an exchange when the process ends.
struct CurlLibrary {
    CurlLibrary() {
        curl_global_init_mem(CURL_GLOBAL_DEFAULT, plain_malloc, wiping_free, wiping_realloc,
                             copied_string, plain_calloc);
    }
};

const CurlLibrary curl_library;

}  // namespace

}  // namespace tarnwick
