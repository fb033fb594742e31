#pragma once

namespace tarnwick {

// One step of a busy wait: tells the CPU that this thread spins.
inline void cpu_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace tarnwick
