#include "tarnwick/log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ios>
#include <iostream>
#include <limits>
#include <new>
#include <vector>

#include "platform/clock.h"
#include "tarnwick/lock_object.h"
#include "tarnwick/thread_annotations.h"

namespace tarnwick {

namespace {

const char* const LEVEL_NAMES[] = {"FINE", "INFO", "WARN", "ERR", "FATAL"};

const char* level_name(Log::LOG_LEVEL level) {
    if (level < Log::FINE || level > Log::FATAL) {
        return "?";
    }
    return LEVEL_NAMES[level];
}

}  // namespace

struct TARNWICK_HIDDEN Log::Impl : Log::Filter {
    Impl() : Filter{std::numeric_limits<std::int64_t>::max()} {}

    static Impl& of(Filter* filter) { return static_cast<Impl&>(*filter); }

    // Derives the threshold from the three; called under the lock after each
    // change.
    void update_threshold() TARNWICK_REQUIRES(lock) {
        const bool writes = enable.load() && output_count.load() != 0;
        threshold.store(writes ? level.load() : std::numeric_limits<std::int64_t>::max());
    }

    std::atomic<bool> enable{true};
    LockObject lock;
    std::atomic<std::int32_t> level{FINE};
    std::vector<std::ostream*> outputs TARNWICK_GUARDED_BY(lock);
    std::atomic<std::size_t> output_count{0};  // outputs.size(), written under lock
};

Log::Log() : filter_(new Impl) {}

Log::~Log() {
    if (this == &LogManager::log()) {
        // The process-wide log is destroyed while the process ends, when a
        // worker that was given up may still test its filter or write: it
        // finds a log with no outputs, never freed memory. The state stays
        // reachable from the log, so it is not counted as a leak.
        remove_all_output();
        return;
    }
    delete &Impl::of(filter_);
}

bool Log::has_output() const {
    return Impl::of(filter_).output_count.load(std::memory_order_relaxed) != 0;
}

bool Log::append_output(std::ostream* os) {
    Impl& s = Impl::of(filter_);
    std::size_t total = 0;
    {
        LockGuard guard(s.lock);
        if (std::find(s.outputs.begin(), s.outputs.end(), os) != s.outputs.end()) {
            total = 0;
        } else {
            s.outputs.push_back(os);
            s.output_count.store(s.outputs.size());
            s.update_threshold();
            total = s.outputs.size();
        }
    }
    if (total == 0) {
        puts(WARN, "Log::append_output() - os was already regist.");
        return false;
    }
    puts(FINE, "Log::append_output() Total[%d]", static_cast<int>(total));
    return true;
}

bool Log::remove_output(std::ostream* os) {
    Impl& s = Impl::of(filter_);
    LockGuard guard(s.lock);
    auto it = std::find(s.outputs.begin(), s.outputs.end(), os);
    if (it == s.outputs.end()) {
        return false;
    }
    const auto index = static_cast<int>(it - s.outputs.begin());
    s.outputs.erase(it);
    s.output_count.store(s.outputs.size());
    s.update_threshold();
    // Still under the lock (it is re-entrant), so the removed stream cannot
    // see the message while the others do.
    puts(FINE, "Log::remove_output(%d)", index);
    return true;
}

void Log::remove_all_output() {
    Impl& s = Impl::of(filter_);
    LockGuard guard(s.lock);
    s.outputs.clear();
    s.output_count.store(0);
    s.update_threshold();
}

bool Log::put_formatted(LOG_LEVEL level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool written = vput_formatted(level, format, args);
    va_end(args);
    return written;
}

bool Log::vput_formatted(LOG_LEVEL level, const char* format, va_list args) {
    // Never longer than the buffer: vsnprintf cuts and terminates.
    char message[MAX_MESSAGE + 1];
    const int length = std::vsnprintf(message, sizeof message, format ? format : "(null)", args);
    if (length < 0) {
        message[0] = '\0';
    }
    write_line(level, message);
    return true;
}

bool Log::puts(LOG_LEVEL level, const std::string& text) {
    write_line(level, text.c_str());
    return true;
}

void Log::write_line(LOG_LEVEL level, const char* text) {
    if (!has_output()) {
        return;
    }
    const LocalTime now = local_time_now();
    char prefix[96];
    std::snprintf(prefix, sizeof prefix, "[%-5.5s][%4d][%02d/%02d-%02d:%02d:%02d.%03d] ",
                  level_name(level), current_thread_id(), now.month, now.day, now.hour, now.minute,
                  now.second, now.millisecond);

    Impl& s = Impl::of(filter_);
    LockGuard guard(s.lock);
    for (std::ostream* os : s.outputs) {
        // The log is written from destructors and error paths: a stream that
        // cannot take the line, even for want of memory, loses it and throws
        // nothing.
        try {
            *os << prefix << text << std::endl;
        } catch (const std::ios_base::failure& e) {
            std::cerr << "### Exeption: " << e.what() << '\n';
        } catch (const std::bad_alloc&) {
            os->clear();
        }
    }
}

void Log::set_level(LOG_LEVEL level) {
    Impl& s = Impl::of(filter_);
    LockGuard guard(s.lock);
    s.level.store(level);
    s.update_threshold();
}

void Log::set_enable(bool enable) {
    Impl& s = Impl::of(filter_);
    LockGuard guard(s.lock);
    s.enable.store(enable);
    s.update_threshold();
}

Log::LOG_LEVEL Log::get_level() const {
    return static_cast<LOG_LEVEL>(Impl::of(filter_).level.load());
}

bool Log::is_enable() const { return Impl::of(filter_).enable.load(); }

}  // namespace tarnwick
