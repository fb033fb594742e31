/*
 * Gives a test its own directory on disk and whole-file reading and writing as raw bytes. A
 * TempDir creates the directory when constructed and deletes it when destroyed, so it has to
 * outlive whatever uses its paths.
 */
#pragma once

// A fresh directory under /tmp for one test, removed with all it holds.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace mfpemu_test {

class TempDir {
  public:
    TempDir() {
        // mkdtemp overwrites the six X in place, so this must be a writable array.
        char pattern[] = "/tmp/mfpemu-test-XXXXXX";
        if (::mkdtemp(pattern)) path_ = pattern;
        EXPECT_FALSE(path_.empty()) << "mkdtemp failed";
    }
    ~TempDir() {
        // The error_code overload reports failures without throwing, which a destructor must not
        // do.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the same directory while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// A file that cannot be opened reads as "".
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are written out
    // before the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace mfpemu_test
