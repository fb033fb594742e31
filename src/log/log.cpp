#include "tarnwick/log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ios>
#include <iostream>
#include <limits>

#include "platform/clock.h"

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

Log::Log() : output_count_(0), threshold_(std::numeric_limits<std::int64_t>::max()) {}

void Log::update_threshold() {
    const bool writes = enable_.load() && output_count_.load() != 0;
    threshold_.store(writes ? level_.load() : std::numeric_limits<std::int64_t>::max());
}

bool Log::append_output(std::ostream* os) {
    std::size_t total = 0;
    {
        LockGuard guard(lock_);
        if (std::find(outputs_.begin(), outputs_.end(), os) != outputs_.end()) {
            total = 0;
        } else {
            outputs_.push_back(os);
            output_count_.store(outputs_.size());
            update_threshold();
            total = outputs_.size();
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
    LockGuard guard(lock_);
    auto it = std::find(outputs_.begin(), outputs_.end(), os);
    if (it == outputs_.end()) {
        return false;
    }
    const auto index = static_cast<int>(it - outputs_.begin());
    outputs_.erase(it);
    output_count_.store(outputs_.size());
    update_threshold();
    // Still under the lock (it is re-entrant), so the removed stream cannot
    // see the message while the others do.
    puts(FINE, "Log::remove_output(%d)", index);
    return true;
}

void Log::remove_all_output() {
    LockGuard guard(lock_);
    outputs_.clear();
    output_count_.store(0);
    update_threshold();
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
    return puts(level, std::string(message));
}

bool Log::puts(LOG_LEVEL level, const std::string& text) {
    if (!has_output()) {
        return true;
    }
    const LocalTime now = local_time_now();
    char prefix[96];
    std::snprintf(prefix, sizeof prefix, "[%-5.5s][%4d][%02d/%02d-%02d:%02d:%02d.%03d] ",
                  level_name(level), current_thread_id(), now.month, now.day, now.hour, now.minute,
                  now.second, now.millisecond);

    LockGuard guard(lock_);
    for (std::ostream* os : outputs_) {
        try {
            *os << prefix << text << std::endl;
        } catch (const std::ios_base::failure& e) {
            std::cerr << "### Exeption: " << e.what() << '\n';
        }
    }
    return true;
}

void Log::set_level(LOG_LEVEL level) {
    LockGuard guard(lock_);
    level_.store(level);
    update_threshold();
}

void Log::set_enable(bool enable) {
    LockGuard guard(lock_);
    enable_.store(enable);
    update_threshold();
}

Log::LOG_LEVEL Log::get_level() const { return static_cast<LOG_LEVEL>(level_.load()); }

bool Log::is_enable() const { return enable_.load(); }

}  // namespace tarnwick
