#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/log.h"

namespace tarnwick {

// Where a record reader's log lines go: straight to the log, or held until
// the reader knows that its reading stands. A one-pass reader of an answer
// may still hand the answer to the tree reader, which then writes the lines
// itself; held lines are written by flush(), in order, as written lines.
// An answer could ask for a line per few bytes: past MAX_HELD lines none is
// held, and the reader hands the answer on (overflowed()).
class ReaderLines {
  public:
    enum Mode { kWrite, kHold };
    static constexpr std::size_t MAX_HELD = 1024;

    explicit ReaderLines(Mode mode = kWrite) : mode_(mode) {}

    // format holds at most two "%s", for first and second; it is a literal
    // of the library.
    void put(Log::LOG_LEVEL level, const char* format, const char* first = "",
             const char* second = "") {
        Log& log = LogManager::log();
        if (!log.would_write(level)) return;
        if (mode_ == kWrite) {
            log.puts(level, format, first, second);
        } else if (held_.size() < MAX_HELD) {
            held_.push_back(Line{level, format, first, second});
        } else {
            overflowed_ = true;
        }
    }
    bool overflowed() const { return overflowed_; }

    // The lines held so far, to come back to when a reading goes back.
    struct Mark {
        std::size_t held;
        bool overflowed;
    };
    Mark mark() const { return Mark{held_.size(), overflowed_}; }
    void back_to(const Mark& mark) {
        held_.resize(mark.held);
        overflowed_ = mark.overflowed;
    }
    void put(Log::LOG_LEVEL level, const char* format, std::string_view first) {
        if (!LogManager::log().would_write(level)) return;
        put(level, format, std::string(first).c_str());
    }

    void flush() {
        Log& log = LogManager::log();
        for (const Line& line : held_) {
            log.puts(line.level, line.format, line.first.c_str(), line.second.c_str());
        }
        held_.clear();
    }

  private:
    struct Line {
        Log::LOG_LEVEL level;
        const char* format;
        std::string first;
        std::string second;
    };

    Mode mode_;
    bool overflowed_ = false;
    std::vector<Line> held_;
};

}  // namespace tarnwick
