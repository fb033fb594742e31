// Pieces of sync on their own: the back-off's bounds and its reset, and the
// store's rename that never replaces what holds the name.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>

#include "sync/back_off.h"
#include "sync/document_store.h"

namespace mfpbox::sync {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

TEST(BackOffTest, EachWaitIsInTheUpperHalfOfABoundThatDoublesToTheCapAndStartsOverOnReset) {
    BackOff back_off(milliseconds(100), milliseconds(1000));
    const long long bounds[] = {100, 200, 400, 800, 1000, 1000, 1000};
    std::set<long long> last_waits;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        // A round that ends with reset starts again from the first bound.
        for (long long bound : bounds) {
            const long long wait = back_off.next().count();
            EXPECT_GE(wait, bound / 2) << "bound " << bound;
            EXPECT_LE(wait, bound) << "bound " << bound;
            if (bound == 1000) last_waits.insert(wait);
        }
        back_off.reset();
    }
    // Jittered: many clients of one device do not come back in step.
    EXPECT_GT(last_waits.size(), 10u);
}

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("mfpbox-store-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
};

TEST_F(StoreTest, ARenameOntoATakenNameFailsWithEexistAndKeepsBoth) {
    DocumentStore store(dir_.string());
    std::ofstream(dir_ / "taken.pdf") << "the user's";
    fs::create_directories(dir_ / "taken-folder");  // empty: a plain rename would replace it
    std::string reason;
    std::string file;
    int fd = -1;
    ASSERT_TRUE(store.create_temp_file(file, fd, reason)) << reason;
    ASSERT_EQ(write(fd, "stored", 6), 6);
    close(fd);
    std::string folder;
    ASSERT_TRUE(store.create_temp_folder(folder, reason)) << reason;

    const struct {
        const std::string& temp;
        const char* taken;
    } cases[] = {{file, "taken.pdf"}, {folder, "taken-folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taken);
        errno = 0;
        EXPECT_FALSE(store.commit(c.temp, c.taken, reason));
        EXPECT_EQ(errno, EEXIST) << reason;
        EXPECT_TRUE(store.exists(c.temp));
    }
    EXPECT_EQ(read(dir_ / "taken.pdf"), "the user's");
    EXPECT_TRUE(fs::is_empty(dir_ / "taken-folder"));

    ASSERT_TRUE(store.commit(file, "free.pdf", reason)) << reason;
    EXPECT_EQ(read(dir_ / "free.pdf"), "stored");
    EXPECT_FALSE(store.exists(file));
}

}  // namespace
}  // namespace mfpbox::sync
