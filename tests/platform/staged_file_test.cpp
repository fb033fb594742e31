#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "platform/local_directory.h"
#include "platform/staged_file.h"

// A staged file stands under its name whole or not at all: an earlier file
// of the name is replaced in one step by a complete one, and is left as it
// was by one that fails or is dropped, with no temporary file behind.

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

class StagedFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "tarnwick-staged-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        dir_ = name;
        std::ofstream(path("doc"), std::ios::binary) << "earlier";
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::optional<std::string> read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.insert(e.path().filename());
        return out;
    }

    std::string dir_;
    std::string where_;
    std::string reason_;
};

TEST_F(StagedFileTest, CommitReplacesTheEarlierFileOnlyWhenComplete) {
    LocalDirectory dir(dir_.c_str());
    StagedFile file(dir);
    ASSERT_TRUE(file.open("doc", where_, reason_)) << reason_;
    ASSERT_TRUE(file.write("new ", 4, where_, reason_));
    // Written, not yet in place: the earlier file is still what the name holds.
    EXPECT_EQ(read("doc"), "earlier");
    std::set<std::string> others = names();
    others.erase("doc");
    ASSERT_EQ(others.size(), 1u);
    const std::string temporary = *others.begin();
    EXPECT_EQ(temporary.front(), '.');
    EXPECT_NE(temporary.find(LocalDirectory::kTemporarySuffix), std::string::npos);
    ASSERT_TRUE(file.rewind(where_, reason_));
    ASSERT_TRUE(file.write("whole", 5, where_, reason_));
    ASSERT_TRUE(file.commit(where_, reason_)) << reason_;
    EXPECT_EQ(read("doc"), "whole");
    EXPECT_EQ(names(), std::set<std::string>{"doc"});
}

TEST_F(StagedFileTest, ADroppedOrFailedFileLeavesTheEarlierOne) {
    LocalDirectory dir(dir_.c_str());
    {
        SCOPED_TRACE("dropped by its owner");
        StagedFile file(dir);
        ASSERT_TRUE(file.open("doc", where_, reason_));
        ASSERT_TRUE(file.write("half", 4, where_, reason_));
    }
    EXPECT_EQ(read("doc"), "earlier");
    EXPECT_EQ(names(), std::set<std::string>{"doc"});
    {
        SCOPED_TRACE("a write the system refuses");
        // Files may not grow past 3 bytes; the signal would end the test.
        struct rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        auto* previous = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 3;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        StagedFile file(dir);
        const bool opened = file.open("doc", where_, reason_);
        const bool written = opened && file.write("too long", 8, where_, reason_);
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, previous);
        ASSERT_TRUE(opened);
        EXPECT_FALSE(written);
        EXPECT_EQ(where_, path("doc"));
        EXPECT_EQ(reason_, "File too large");
    }
    EXPECT_EQ(read("doc"), "earlier");
    EXPECT_EQ(names(), std::set<std::string>{"doc"});
}

TEST_F(StagedFileTest, TwoWritersOfOneNameNeverShareATemporaryFile) {
    LocalDirectory dir(dir_.c_str());
    StagedFile first(dir);
    StagedFile second(dir);
    ASSERT_TRUE(first.open("doc", where_, reason_));
    ASSERT_TRUE(second.open("doc", where_, reason_));
    ASSERT_TRUE(first.write("first", 5, where_, reason_));
    ASSERT_TRUE(second.write("second", 6, where_, reason_));
    EXPECT_EQ(names().size(), 3u);
    ASSERT_TRUE(second.commit(where_, reason_));
    ASSERT_TRUE(first.commit(where_, reason_));
    EXPECT_EQ(read("doc"), "first");  // the last one renamed wins, whole
    EXPECT_EQ(names(), std::set<std::string>{"doc"});
}

TEST_F(StagedFileTest, ANameFilledWhileWritingIsNotReplaced) {
    LocalDirectory dir(dir_.c_str());
    StagedFile file(dir);
    ASSERT_TRUE(file.open("new", where_, reason_));
    ASSERT_TRUE(file.write("x", 1, where_, reason_));
    // Something planted at the name meanwhile is left alone.
    fs::create_symlink(path("doc"), path("new"));
    EXPECT_FALSE(file.commit(where_, reason_));
    EXPECT_EQ(where_, path("new"));
    EXPECT_EQ(reason_, "a symbolic link, not followed");
    EXPECT_EQ(read("doc"), "earlier");
    EXPECT_EQ(names(), (std::set<std::string>{"doc", "new"}));
}

}  // namespace
}  // namespace tarnwick
