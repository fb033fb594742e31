#include "tarnwick/log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ios>
#include <iostream>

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

Log::Log() : output_count_(0) {}

bool Log::append_output(std::ostream* os) {
    std::size_t total = 0;
    {
        LockGuard guard(lock_);
        if (std::find(outputs_.begin(), outputs_.end(), os) != outputs_.end()) {
            total = 0;
        } else {
            outputs_.push_back(os);
            output_count_.store(outputs_.size());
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
    // Still under the lock (it is re-entrant), so the removed stream cannot
    // see the message while the others do.
    puts(FINE, "Log::remove_output(%d)", index);
    return true;
}

void Log::remove_all_output() {
    LockGuard guard(lock_);
    outputs_.clear();
    output_count_.store(0);
}

bool Log::puts(LOG_LEVEL level, const char* format, ...) {
    // Decide before anything is formatted: filtered traces cost only this test.
    if (!enable_.load(std::memory_order_relaxed) ||
        level < level_.load(std::memory_order_relaxed) ||
        output_count_.load(std::memory_order_relaxed) == 0) {
        return true;
    }
    char message[MAX_MESSAGE + 1];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(message, sizeof message, format ? format : "(null)", args);
    va_end(args);
    if (length < 0) {
        message[0] = '\0';
    }
    return puts(level, std::string(message));
}

bool Log::puts(LOG_LEVEL level, const std::string& text) {
    if (output_count_.load(std::memory_order_relaxed) == 0) {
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

void Log::set_level(LOG_LEVEL level) { level_.store(level); }

void Log::set_enable(bool enable) { enable_.store(enable); }

Log::LOG_LEVEL Log::get_level() const { return static_cast<LOG_LEVEL>(level_.load()); }

bool Log::is_enable() const { return enable_.load(); }

}  // namespace tarnwick
