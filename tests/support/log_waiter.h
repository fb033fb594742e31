#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

#include "tarnwick/log.h"

namespace tarnwick::testing {

// Registers a stream with the process log for its lifetime and lets a test
// wait until a line holding some text has been written, for log lines that
// follow an event the test can see (a delivery, a stop).
class LogWaiter {
  public:
    LogWaiter() { LogManager::log().append_output(&stream_); }
    ~LogWaiter() { LogManager::log().remove_output(&stream_); }
    LogWaiter(const LogWaiter&) = delete;
    LogWaiter& operator=(const LogWaiter&) = delete;

    // Waits until `count` lines containing `piece` have been written since
    // construction.
    bool wait_for(const std::string& piece, std::size_t count = 1,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
        return buffer_.wait_for(piece, count, timeout);
    }

  private:
    class Buffer : public std::streambuf {
      public:
        bool wait_for(const std::string& piece, std::size_t count,
                      std::chrono::milliseconds timeout) {
            std::unique_lock<std::mutex> lock(mutex_);
            return changed_.wait_for(lock, timeout, [&] { return occurrences(piece) >= count; });
        }

      protected:
        int_type overflow(int_type c) override {
            if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
            char ch = traits_type::to_char_type(c);
            xsputn(&ch, 1);
            return c;
        }
        std::streamsize xsputn(const char* s, std::streamsize n) override {
            std::lock_guard<std::mutex> lock(mutex_);
            text_.append(s, static_cast<std::size_t>(n));
            changed_.notify_all();
            return n;
        }

      private:
        std::size_t occurrences(const std::string& piece) const {
            std::size_t found = 0;
            for (std::size_t pos = text_.find(piece); pos != std::string::npos;
                 pos = text_.find(piece, pos + piece.size())) {
                ++found;
            }
            return found;
        }

        std::mutex mutex_;
        std::condition_variable changed_;
        std::string text_;  // guarded by mutex_
    };

    Buffer buffer_;
    std::ostream stream_{&buffer_};
};

}  // namespace tarnwick::testing
