#pragma once

#include <atomic>
#include <cstdint>

namespace tarnwick {

// The kernel's futex on a 32-bit atomic word, private to the process: the
// sleeping half of a spin-then-sleep wait (C++17 has no atomic wait).
namespace futex {

// Sleeps while word holds expected, at most timeout_ns nanoseconds (negative:
// no limit). Returns at once when the word differs; may return spuriously.
void wait(const std::atomic<std::uint32_t>& word, std::uint32_t expected, long long timeout_ns);
// Wakes every thread sleeping on word.
void wake_all(const std::atomic<std::uint32_t>& word);

}  // namespace futex

}  // namespace tarnwick
