// The base64 decoder: never writes past the buffer it sizes, and counts what
// it wrote exactly.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "result/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick;
    const std::size_t room = base64_buffer_size(size);
    // Exactly the promised size, so that ASan sees one byte too many.
    std::unique_ptr<unsigned char[]> out(new unsigned char[room]);
    const char* text = reinterpret_cast<const char*>(data);
    const std::size_t count = base64_decode(size == 0 ? nullptr : text, size, out.get());
    if (size == 0 && count != 0) __builtin_trap();
    if (size > 0) {
        if (count == 0 || count > room || count % 3 != 1 || out[count - 1] != 0) __builtin_trap();
    }
    return 0;
}
