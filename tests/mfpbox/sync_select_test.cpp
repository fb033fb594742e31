// Which documents sync takes and what a dry run leaves alone: --dry-run
// against the emulator's record and the folder, --include / --exclude globs
// and --max-age / --min-age on the device's save dates.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "mfpbox_fixture.h"

namespace mfpbox::testing {
namespace {

namespace fs = std::filesystem;

std::size_t count_method(const mfpemu::Emulator& emu, const std::string& method) {
    std::size_t n = 0;
    for (const auto& r : emu.requests()) n += r.method == method;
    return n;
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The device's local form of a moment that long ago.
std::string saved_ago(std::chrono::seconds ago) {
    const std::time_t t =
        std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - ago);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

class SyncSelectTest : public MfpboxTest {
  protected:
    fs::path dir() const { return scratch_ / "scans"; }
    void add_plain(const std::string& name, const std::string& date) {
        mfpemu::Document doc = mfpemu::Document::named(name);
        doc.page_count = 1;
        doc.download_size = 3000;
        doc.save_date = date;
        ASSERT_TRUE(emulator_.device().add_document(mfpemu::BoxKind::User, "10", doc));
    }
    // The names a --json dry run of user/10 says it would store.
    std::set<std::string> would_store(const std::vector<std::string>& filters, RunResult& r) {
        std::vector<std::string> args{"--json", "sync", "--dry-run", "--type", "png"};
        args.insert(args.end(), filters.begin(), filters.end());
        args.insert(args.end(), {"user/10", dir().string()});
        r = run(args);
        std::set<std::string> names;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            const auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.value("status", "") == "would store") {
                names.insert(j["document_name"].get<std::string>());
            }
        }
        return names;
    }
};

TEST_F(SyncSelectTest, DryRunStoresRemovesAndRecordsNothing) {
    add_plain("memo", "2024-01-01T00:00:00");
    add_plain("letter", "2024-01-02T00:00:00");

    // A folder that does not exist yet is not made.
    RunResult r =
        run({"sync", "--dry-run", "--remove", "--type", "png", "user/10", dir().string()});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_NE(r.out.find("would store user/10 memo: " + (dir() / "memo").string() +
                         " (1 page); then removed from the device"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("summary (dry run): 2 to store, 0 skipped, 2 to remove; nothing was "
                         "stored, removed or recorded"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(dir()));
    EXPECT_EQ(count_method(emulator_, "download"), 0u);
    EXPECT_EQ(count_method(emulator_, "removeDoc"), 0u);
    EXPECT_TRUE(emulator_.file_requests().empty());

    // Stored for real, then one file moved away: a dry run with --remove
    // would remove only the document whose file is still as stored.
    ASSERT_EQ(run({"sync", "--type", "png", "user/10", dir().string()}).exit_code, 0);
    fs::remove_all(dir() / "letter");
    const fs::path ledger = dir() / ".mfpbox-sync.db";
    const std::string ledger_before = file_bytes(ledger);
    const auto entries_before = entries(dir());
    const std::size_t downloads = count_method(emulator_, "download");
    r = run({"sync", "--dry-run", "--remove", "--type", "png", "user/10", dir().string()});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_NE(
        r.out.find("would remove user/10 memo: stored before as " + (dir() / "memo").string()),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("skipped user/10 letter: stored before as " + (dir() / "letter").string() +
                         "; would stay on the device"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("summary (dry run): 0 to store, 1 skipped, 1 to remove"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(file_bytes(ledger), ledger_before);
    EXPECT_EQ(entries(dir()), entries_before);
    EXPECT_EQ(count_method(emulator_, "download"), downloads);
    EXPECT_EQ(count_method(emulator_, "removeDoc"), 0u);
    EXPECT_EQ(emulator_.device().documents(mfpemu::BoxKind::User, "10").size(), 2u);

    // With --refetch the moved file would be stored again first.
    r = run(
        {"sync", "--dry-run", "--remove", "--refetch", "--type", "png", "user/10", dir().string()});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_NE(r.out.find("would store user/10 letter: "), std::string::npos) << r.out;
    EXPECT_EQ(entries(dir()), entries_before);
}

TEST_F(SyncSelectTest, NamesAndSaveDatesChooseTheDocuments) {
    using std::chrono::hours;
    add_plain("scan-001", saved_ago(hours(1)));
    add_plain("scan-002", saved_ago(hours(3 * 24)));
    add_plain("invoice-7", saved_ago(hours(10 * 24)));
    add_plain("memo", "sometime last week");
    struct Case {
        std::vector<std::string> filters;
        std::set<std::string> taken;
    };
    const std::vector<Case> cases = {
        {{}, {"scan-001", "scan-002", "invoice-7", "memo"}},
        {{"--include", "scan-*"}, {"scan-001", "scan-002"}},
        {{"--include", "scan-*", "--include", "memo"}, {"scan-001", "scan-002", "memo"}},
        {{"--exclude", "scan-*"}, {"invoice-7", "memo"}},
        {{"--include", "scan-*", "--exclude", "*-002"}, {"scan-001"}},
        {{"--include", "[im]*", "--exclude", "memo"}, {"invoice-7"}},
        {{"--include", "nothing?"}, {}},
        // A date that cannot be read is taken whatever the age rules say.
        {{"--max-age", "2d"}, {"scan-001", "memo"}},
        {{"--min-age", "2d"}, {"scan-002", "invoice-7", "memo"}},
        {{"--max-age", "5d", "--min-age", "1d12h"}, {"scan-002", "memo"}},
        {{"--max-age", "1w", "--exclude", "memo"}, {"scan-001", "scan-002"}},
        {{"--max-age", "36000"}, {"scan-001", "memo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.filters));
        RunResult r;
        EXPECT_EQ(would_store(c.filters, r), c.taken) << shown(r);
        EXPECT_EQ(r.exit_code, 0) << shown(r);
        const bool note = r.out.find("sometime last week\\\" cannot be read") != std::string::npos;
        const bool by_age =
            std::find(c.filters.begin(), c.filters.end(), "--max-age") != c.filters.end() ||
            std::find(c.filters.begin(), c.filters.end(), "--min-age") != c.filters.end();
        EXPECT_EQ(note, by_age && c.taken.count("memo") == 1) << r.out;
    }

    // A real pass takes the same: only those files, only their downloads.
    RunResult r = run({"sync", "--type", "png", "--include", "scan-*", "--max-age", "2d", "user/10",
                       dir().string()});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_EQ(entries(dir()), (std::set<std::string>{".mfpbox-sync.db", "scan-001"}));
    EXPECT_EQ(count_method(emulator_, "download"), 1u);
}

TEST_F(SyncSelectTest, ADurationItCannotReadIsAUsageError) {
    for (const char* bad : {"7x", "", "1h30", "d", "99999999999d"}) {
        SCOPED_TRACE(bad);
        const RunResult r = run({"sync", "--max-age", bad, "user/10", dir().string()});
        EXPECT_EQ(r.exit_code, 64) << shown(r);
        EXPECT_NE(r.err.find("--max-age"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("30m, 2h, 7d"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir()));
    EXPECT_TRUE(emulator_.requests().empty());
}

}  // namespace
}  // namespace mfpbox::testing
