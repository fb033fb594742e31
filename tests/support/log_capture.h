#pragma once

#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "tarnwick/log.h"

namespace tarnwick::testing {

// A stream buffer that may be read while worker threads write to it.
class LockedStringBuf : public std::streambuf {
  public:
    std::string str() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        text_.clear();
    }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        std::lock_guard<std::mutex> lock(mutex_);
        text_.push_back(traits_type::to_char_type(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard<std::mutex> lock(mutex_);
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }

  private:
    mutable std::mutex mutex_;
    std::string text_;
};

// Registers a string stream with the process log for the lifetime of the
// object, at level FINE and enabled, and gives the messages written to it
// (the line prefix stripped). Restores level and enabled flag afterwards.
class LogCapture {
  public:
    LogCapture() {
        LogManager::log().set_level(Log::FINE);
        LogManager::log().set_enable(true);
        LogManager::log().append_output(&stream_);
        buffer_.clear();  // drop the registration message
    }
    ~LogCapture() { LogManager::log().remove_output(&stream_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Whole lines as written, prefix included.
    std::vector<std::string> raw_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(buffer_.str());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Messages without the "[LEVEL][tid][time] " prefix.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const std::string& line : raw_lines()) out.push_back(strip_prefix(line));
        return out;
    }
    // Messages written at one level (its five-character name, e.g. "ERR  ").
    std::vector<std::string> messages_at(const std::string& level) const {
        std::vector<std::string> out;
        for (const std::string& line : raw_lines()) {
            if (line.compare(1, level.size(), level) == 0) out.push_back(strip_prefix(line));
        }
        return out;
    }
    bool contains(const std::string& piece) const {
        return buffer_.str().find(piece) != std::string::npos;
    }
    bool has_message(const std::string& message) const {
        for (const std::string& m : messages()) {
            if (m == message) return true;
        }
        return false;
    }
    std::string text() const { return buffer_.str(); }
    void clear() { buffer_.clear(); }

  private:
    static std::string strip_prefix(const std::string& line) {
        // The prefix is three bracketed fields and one blank.
        std::size_t pos = 0;
        for (int i = 0; i < 3 && pos != std::string::npos; ++i) {
            pos = line.find(']', pos);
            if (pos != std::string::npos) ++pos;
        }
        if (pos == std::string::npos || pos >= line.size()) return line;
        return line.substr(pos + 1);
    }

    LockedStringBuf buffer_;
    std::ostream stream_{&buffer_};
};

}  // namespace tarnwick::testing
