// mfpbox sync --remove killed with SIGKILL at many moments, each time run
// again: nothing is lost and nothing is stored twice. The moments follow
// the device's own record (right after a random request of the run, or a
// random few milliseconds after a random page's transfer ended), so they
// fall into every step: listing, polling, the transfer, the store, the
// ledger and the removal.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "mfpbox_fixture.h"
#include "support/child_process.h"

namespace mfpbox::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Watches a folder for entries renamed into it under a final name (not
// one of sync's temporaries).
class RenameWatch {
  public:
    explicit RenameWatch(const fs::path& dir) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO);
    }
    ~RenameWatch() { close(fd_); }
    // Whether such a rename came within `timeout`.
    bool wait(milliseconds timeout) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
        alignas(inotify_event) char buffer[4096];
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::string(event->name).rfind(".mfpbox-tmp-", 0) != 0) {
                return true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        return false;
    }

  private:
    int fd_;
};

struct Original {
    std::string name;
    std::uint32_t pages;
    std::uint64_t size;
};

TEST_F(MfpboxTest, KilledSyncLosesNothingAndStoresNothingTwice) {
    constexpr int kDocuments = 30;
    constexpr int kKills = 24;
    std::mt19937 random(20240601);
    std::vector<Original> originals;
    for (int i = 0; i < kDocuments; ++i) {
        Original o{"scan" + std::to_string(100 + i), 1u + static_cast<std::uint32_t>(i % 3),
                   1500u + 97u * static_cast<std::uint64_t>(i)};
        mfpemu::Document doc = mfpemu::Document::named(o.name);
        doc.page_count = o.pages;
        doc.download_size = o.size;
        ASSERT_TRUE(emulator_.device().add_document(mfpemu::BoxKind::User, "10", doc));
        originals.push_back(o);
    }
    const fs::path dir = scratch_ / "scans";
    const std::vector<std::string> args = {
        MFPBOX_PATH, "-d", emulator_.address(), "sync",      "--remove", "--type", "png",
        "--jobs",    "3",  "user/10",           dir.string()};
    fs::create_directories(dir);
    tarnwick::testing::ChildOptions options;
    options.argv = args;
    options.env = base_environment();

    int killed = 0;
    for (int round = 0; round < 80 && killed < kKills; ++round) {
        const std::size_t left = emulator_.device().documents(mfpemu::BoxKind::User, "10").size();
        if (left == 0) break;
        // Three kinds of moment, in turn: right after one of the first
        // requests of the run (a page takes about four, a removal one); a
        // random few milliseconds after one of the first pages' transfers
        // ended, when the store, the ledger and the removal follow; and
        // right after a document's folder was renamed into place, before the
        // ledger says so. Early moments leave documents for 20 kills and more.
        const int kind = round % 3;
        std::uniform_int_distribution<std::size_t> pick(1, kind == 0 ? 20 : 2);
        const std::size_t wanted = pick(random);
        std::size_t next = emulator_.request_count() + 1;
        std::size_t seen = 0;
        RenameWatch renames(dir);
        tarnwick::testing::ChildProcess child(options);
        bool hit = false;
        while (!hit && !child.wait(milliseconds(0))) {
            if (kind == 2) {
                hit = renames.wait(milliseconds(20));
                continue;
            }
            const auto record = emulator_.wait_for_request(next, milliseconds(20));
            if (!record) continue;
            ++next;
            seen += kind == 0 || record->method == "finishDownload";
            hit = seen >= wanted;
        }
        if (!hit) continue;  // the run ended first
        if (kind == 1) std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        child.send_signal(SIGKILL);
        ASSERT_TRUE(child.wait(std::chrono::seconds(10)));
        ++killed;
    }
    EXPECT_GE(killed, 20);

    const tarnwick::testing::ProgramRun last =
        tarnwick::testing::run_program(options, std::chrono::seconds(60));
    ASSERT_EQ(last.status, 0) << last.out << last.err;

    EXPECT_TRUE(emulator_.device().documents(mfpemu::BoxKind::User, "10").empty());
    // Each stored folder holds one document's pages; every document once.
    std::map<std::string, int> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".mfpbox-sync.db", 0) == 0) continue;
        EXPECT_NE(name.rfind(".mfpbox-tmp-", 0), 0u) << "left behind: " << name;
        EXPECT_TRUE(entry.is_directory()) << name;
        for (const Original& o : originals) {
            bool same = static_cast<std::size_t>(std::distance(
                            fs::directory_iterator(entry), fs::directory_iterator())) == o.pages;
            for (std::uint32_t p = 1; same && p <= o.pages; ++p) {
                char page[32];
                std::snprintf(page, sizeof page, "page-%03u.png", p);
                mfpemu::PreparedFile f;
                f.image_type = "PNG";
                f.seed = "user_box/10/" + o.name + "/" + std::to_string(p) + "/PNG";
                f.size = o.size;
                same = file_bytes(entry.path() / page) == f.bytes();
            }
            if (same) found[o.name]++;
        }
    }
    for (const Original& o : originals) EXPECT_EQ(found[o.name], 1) << o.name;
}

}  // namespace
}  // namespace mfpbox::testing
