#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "tarnwick/export.h"

namespace tarnwick {

// The process-wide log. The application registers any number of output
// streams; every line goes to all of them, in registration order, as
//   [LEVEL][tid ][MM/DD-hh:mm:ss.mmm] message
// The log owns no stream: a registered stream must stay alive until it is
// removed. Every operation may be called from any thread. Lines are whole on
// every stream and all streams see them in the same order.
class TARNWICK_API Log {
  public:
    enum LOG_LEVEL : std::int32_t { FINE = 0, INFO = 1, WARN = 2, ERR = 3, FATAL = 4 };

    // Longest message the formatting overload writes; longer ones are cut.
    static constexpr std::size_t MAX_MESSAGE = 523;

    // Enabled, minimum level FINE, no outputs.
    Log();
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // Registers a stream; false (and a WARN line) if it is already registered.
    bool append_output(std::ostream* os);
    // Unregisters a stream; false if it was not registered.
    bool remove_output(std::ostream* os);
    // Unregisters every stream. No message.
    void remove_all_output();

    // Formats a printf-style message (cut at MAX_MESSAGE characters) and writes
    // it as one line, unless the log is disabled, the level is below the
    // minimum or no stream is registered; then nothing is formatted or
    // allocated. Always returns true.
    inline bool puts(LOG_LEVEL level, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // Writes the text as one line to every registered stream, whatever the
    // enabled flag and the minimum level. Always returns true. Neither
    // overload throws: a stream that cannot take a line (its own failure, or
    // memory running out) loses that line.
    bool puts(LOG_LEVEL level, const std::string& text);

    // Minimum level of the formatting overload, from its next call on.
    void set_level(LOG_LEVEL level);
    // Switches the formatting overload on or off, from its next call on.
    void set_enable(bool enable);
    LOG_LEVEL get_level() const;
    bool is_enable() const;

    // Whether the formatting overload would write a line of this level now:
    // enabled, at or above the minimum level, and at least one stream
    // registered. One relaxed load; test it before building any text that
    // only a log line would use.
    bool would_write(LOG_LEVEL level) const {
        return static_cast<std::int64_t>(level) >=
               filter_->threshold.load(std::memory_order_relaxed);
    }
    // Whether the text overload would write: at least one stream registered.
    bool has_output() const;

  private:
    // The one piece of the log's state that the inline filter reads: the
    // lowest level the formatting overload writes (the minimum level, or
    // above every level while disabled or without outputs). The
    // implementation object derives from it. Programs read it in place, so
    // its type and meaning are part of the binary interface.
    struct Filter {
        std::atomic<std::int64_t> threshold;
    };
    struct Impl;

    // The formatting overload once the filter has let the line pass.
    bool put_formatted(LOG_LEVEL level, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    bool vput_formatted(LOG_LEVEL level, const char* format, va_list args);
    // Writes one line to every stream; a stream that fails (memory included)
    // loses the line and nothing is thrown.
    void write_line(LOG_LEVEL level, const char* text);

    // Owns the Impl it is the base of (the log is neither copied nor moved).
    Filter* const filter_;
};

#if defined(__GNUC__) && !defined(__clang__)
// GCC inlines the filter into the caller and forwards the arguments untouched,
// so that a filtered line costs the test alone: no call, no argument spill.
__attribute__((always_inline)) inline bool Log::puts(LOG_LEVEL level, const char* format, ...) {
    return would_write(level) ? put_formatted(level, format, __builtin_va_arg_pack()) : true;
}
#else
inline bool Log::puts(LOG_LEVEL level, const char* format, ...) {
    if (!would_write(level)) {
        return true;
    }
    va_list args;
    va_start(args, format);
    const bool written = vput_formatted(level, format, args);
    va_end(args);
    return written;
}
#endif

// Holds the one Log of the process, constructed when the library is loaded.
class TARNWICK_API LogManager {
  public:
    static Log& log();

  private:
    static Log log_;
};

}  // namespace tarnwick
