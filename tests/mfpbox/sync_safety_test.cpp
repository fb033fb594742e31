// What sync --remove holds to before the device's copy goes: the stored file
// still in DIR as it was stored (a ledger of older runs included), a
// ledger that cannot be written leaving nothing behind, a document that
// someone else removed meanwhile, and a sync stopped by a signal saying what
// it stored.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "mfpbox_fixture.h"
#include "support/child_process.h"

namespace mfpbox::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs SQL on the ledger of dir; the SQLite error text, empty when it ran.
std::string on_ledger(const fs::path& dir, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string error;
    if (sqlite3_open((dir / ".mfpbox-sync.db").c_str(), &db) != SQLITE_OK) {
        error = "cannot open";
    } else if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    return error;
}

// The number the query's first row holds; -1 when it fails.
long long ledger_number(const fs::path& dir, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    long long value = -1;
    if (sqlite3_open((dir / ".mfpbox-sync.db").c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        value = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}

// A document as a getDocList answer lists it.
std::string listed(const std::string& name) {
    return "<UserDocInfo><DocumentName>" + name +
           "</DocumentName><PageCount>1</PageCount><Resolution>600x600</Resolution>"
           "<DataSize>0</DataSize><SaveDate>2024-01-01T00:00:00</SaveDate>"
           "<DocumentSize>A4</DocumentSize><Color>color</Color></UserDocInfo>";
}

std::set<std::string> temporaries_in(const fs::path& dir) {
    std::set<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".mfpbox-tmp-", 0) == 0) found.insert(name);
    }
    return found;
}

class SyncSafetyTest : public MfpboxTest {
  protected:
    fs::path dir() const { return scratch_ / "scans"; }
    RunResult sync(std::vector<std::string> args) {
        std::vector<std::string> full{"sync", "--type", "png"};
        full.insert(full.end(), args.begin(), args.end());
        full.push_back(dir().string());
        return run(full);
    }
    void add(const std::string& name, std::uint32_t pages = 1, const std::string& box = "10") {
        mfpemu::Document doc = mfpemu::Document::named(name);
        doc.page_count = pages;
        doc.download_size = 3000;
        ASSERT_TRUE(emulator_.device().add_document(mfpemu::BoxKind::User, box, doc));
    }
    void add_box(const std::string& number) {
        mfpemu::Box box;
        box.number = number;
        ASSERT_TRUE(emulator_.device().add_box(box));
    }
    bool on_device(const std::string& name, const std::string& box = "10") {
        return emulator_.device().document(mfpemu::BoxKind::User, box, name).has_value();
    }
    std::string device_page(const std::string& name, unsigned int page) const {
        mfpemu::PreparedFile f;
        f.image_type = "PNG";
        f.seed = "user_box/10/" + name + "/" + std::to_string(page) + "/PNG";
        f.size = 3000;
        return f.bytes();
    }
};

TEST_F(SyncSafetyTest, TheDevicesCopyStaysUnlessTheStoredFileIsStillAsStored) {
    for (const char* name : {"intact", "deleted", "changed", "shrunk", "page-gone"}) add(name, 2);
    ASSERT_EQ(sync({"user/10"}).exit_code, 0);
    // The user's doings in DIR since: one byte changed keeping the length,
    // a page cut short, a page taken away, a document deleted.
    fs::remove_all(dir() / "deleted");
    std::string page = file_bytes(dir() / "changed" / "page-002.png");
    page[page.size() / 2] ^= 0x20;
    write_bytes(dir() / "changed" / "page-002.png", page);
    fs::resize_file(dir() / "shrunk" / "page-001.png", 100);
    fs::remove(dir() / "page-gone" / "page-002.png");

    RunResult r = sync({"--remove", "user/10"});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_FALSE(on_device("intact"));
    EXPECT_NE(r.out.find("skipped user/10 intact: stored before as " + (dir() / "intact").string() +
                         "; removed from the device"),
              std::string::npos)
        << r.out;
    const std::string deleted = (dir() / "deleted").string();
    EXPECT_NE(
        r.out.find("skipped user/10 deleted: stored before as " + deleted +
                   "; kept on the device: " + deleted + " is gone; --refetch stores it again"),
        std::string::npos)
        << r.out;
    for (const char* name : {"changed", "shrunk", "page-gone"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(on_device(name));
        EXPECT_NE(r.out.find("kept on the device: " + (dir() / name).string() +
                             " is not the file stored (its size or content changed); --refetch "
                             "stores it again"),
                  std::string::npos)
            << r.out;
    }
    EXPECT_TRUE(on_device("deleted"));
    EXPECT_NE(r.out.find("summary: 0 new, 5 skipped, 0 failed, 1 removed"), std::string::npos)
        << r.out;

    // --refetch stores each again first (beside what the user changed, which
    // is kept), then lets the device's copy go.
    r = sync({"--remove", "--refetch", "user/10"});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_TRUE(emulator_.device().documents(mfpemu::BoxKind::User, "10").empty()) << r.out;
    const struct {
        const char* name;
        const char* stored_as;
    } again[] = {{"deleted", "deleted"},
                 {"changed", "changed-2"},
                 {"shrunk", "shrunk-2"},
                 {"page-gone", "page-gone-2"}};
    for (const auto& a : again) {
        SCOPED_TRACE(a.name);
        for (unsigned int p = 1; p <= 2; ++p) {
            char file[32];
            std::snprintf(file, sizeof file, "page-%03u.png", p);
            EXPECT_EQ(file_bytes(dir() / a.stored_as / file), device_page(a.name, p));
        }
    }
    EXPECT_EQ(file_bytes(dir() / "changed" / "page-002.png"), page);
}

// A ledger written before sizes and digests were kept: its rows keep
// working, and the size found on the first run is the one held to.
TEST_F(SyncSafetyTest, ALedgerWithoutDigestsHoldsTheFilesToTheirSize) {
    for (const char* name : {"old-intact", "old-shrunk", "old-deleted"}) add(name);
    ASSERT_EQ(sync({"user/10"}).exit_code, 0);
    ASSERT_EQ(on_ledger(dir(),
                        "BEGIN;"
                        "CREATE TABLE old AS SELECT device, box, name, save_date, file, state,"
                        " changed FROM documents;"
                        "DROP TABLE documents;"
                        "CREATE TABLE documents (device TEXT NOT NULL, box TEXT NOT NULL,"
                        " name BLOB NOT NULL, save_date TEXT NOT NULL, file BLOB NOT NULL,"
                        " state TEXT NOT NULL, changed TEXT NOT NULL DEFAULT (datetime('now')),"
                        " PRIMARY KEY (device, box, name, save_date));"
                        "INSERT INTO documents SELECT * FROM old; DROP TABLE old; COMMIT;"),
              "");
    RunResult r = sync({"user/10"});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_NE(r.out.find("0 new, 3 skipped"), std::string::npos) << r.out;
    // The old rows have their sizes now, and still no digest.
    EXPECT_EQ(ledger_number(dir(),
                            "SELECT count(*) FROM documents WHERE size = 3000"
                            " AND digest IS NULL"),
              3);

    fs::resize_file(dir() / "old-shrunk" / "page-001.png", 10);
    fs::remove_all(dir() / "old-deleted");
    r = sync({"--remove", "user/10"});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_FALSE(on_device("old-intact")) << r.out;
    EXPECT_TRUE(on_device("old-shrunk")) << r.out;
    EXPECT_TRUE(on_device("old-deleted")) << r.out;
    EXPECT_NE(r.out.find((dir() / "old-deleted").string() + " is gone"), std::string::npos)
        << r.out;
}

// A ledger that refuses to be written (as on a full disk): the document is
// failed, stays on the device, and no finished temporary is left in DIR.
TEST_F(SyncSafetyTest, ALedgerThatCannotBeWrittenLeavesNoTemporary) {
    add_box("30");
    ASSERT_EQ(sync({"user/30"}).exit_code, 0);  // makes the ledger
    ASSERT_EQ(on_ledger(dir(),
                        "CREATE TRIGGER full BEFORE INSERT ON documents"
                        " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"),
              "");
    add("first", 2, "30");
    add("second", 1, "30");
    RunResult r = sync({"--remove", "--jobs", "1", "user/30"});
    EXPECT_EQ(r.exit_code, 73) << shown(r);
    EXPECT_NE(r.out.find("failed user/30 first: the ledger"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("failed user/30 second: the ledger"), std::string::npos) << r.out;
    EXPECT_EQ(temporaries_in(dir()), std::set<std::string>{});
    EXPECT_TRUE(on_device("first", "30"));
    EXPECT_TRUE(on_device("second", "30"));

    ASSERT_EQ(on_ledger(dir(), "DROP TRIGGER full"), "");
    r = sync({"--remove", "user/30"});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_TRUE(fs::exists(dir() / "first" / "page-002.png"));
    EXPECT_TRUE(emulator_.device().documents(mfpemu::BoxKind::User, "30").empty());
}

// The listing names a document the device no longer has (another sync of
// the box removed it meanwhile): reported as gone, not as failed.
TEST_F(SyncSafetyTest, ADocumentRemovedSinceTheListingIsGoneNotFailed) {
    add("real");
    // The listing as the device answered it a moment before "ghost" went.
    emulator_.arm(
        mfpemu::Misbehaviour::raw(
            200,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
            "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
            "<m:getDocListResponse xmlns:m=\"http://www.example.com/mfp/boxservice\">"
            "<DOC_INFO_LIST><BoxBaseInfo BoxKind=\"user_box\" BoxNumber=\"10\"/>"
            "<DocumentCount>2</DocumentCount>" +
                listed("ghost") + listed("real") +
                "</DOC_INFO_LIST></m:getDocListResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>")
            .only_for("getDocList"));
    const RunResult r = sync({"--remove", "user/10"});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_NE(r.out.find("gone user/10 ghost: removed from the device since the listing"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("summary: 1 new, 0 skipped, 0 failed, 1 removed, 1 gone"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(file_bytes(dir() / "real" / "page-001.png"), device_page("real", 1));
    EXPECT_FALSE(on_device("real"));
}

// sync stopped by a signal says what it stored and ends with the signal's
// code; what was not stored stays on the device.
TEST_F(SyncSafetyTest, ASignalStopsTheSyncWithItsCodeAfterListingWhatItStored) {
    const struct {
        int signal;
        int exit;
        const char* said;
        const char* box;
    } cases[] = {{SIGTERM, 143, "sync: stopped by SIGTERM after storing 2 document(s)", "40"},
                 {SIGINT, 130, "sync: interrupted after storing 2 document(s)", "41"}};
    unsigned int jobs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        add_box(c.box);
        for (const char* name : {"a", "b", "c"}) add(name, 1, c.box);
        // The third document's file never comes while the sync runs.
        jobs += 3;
        emulator_.arm_file(mfpemu::Misbehaviour::delayed(seconds(60))
                               .only_for("/download/" + std::to_string(jobs) + "/c_1.png"));
        const std::size_t from = emulator_.request_count();
        tarnwick::testing::ChildOptions o;
        o.argv = {MFPBOX_PATH,
                  "-d",
                  emulator_.address(),
                  "sync",
                  "--type",
                  "png",
                  "--remove",
                  "--jobs",
                  "1",
                  std::string("user/") + c.box,
                  dir().string()};
        o.env = base_environment();
        tarnwick::testing::ChildProcess child(o);
        std::size_t downloads = 0;
        for (std::size_t n = from + 1; downloads < 3; ++n) {
            const auto record = emulator_.wait_for_request(n, seconds(30));
            ASSERT_TRUE(record);
            downloads += record->method == "download";
        }
        child.send_signal(c.signal);
        const std::optional<int> status = child.wait(seconds(15));
        ASSERT_TRUE(status) << "still running 15 s after the signal";
        EXPECT_EQ(*status, c.exit) << child.out() << child.err();
        const std::string box = std::string("user/") + c.box;
        for (const char* name : {"a", "b"}) {
            EXPECT_NE(child.out().find("new " + box + " " + std::string(name) + ": "),
                      std::string::npos)
                << child.out();
        }
        EXPECT_EQ(child.out().find("new " + box + " c"), std::string::npos) << child.out();
        EXPECT_NE(child.out().find("summary: 2 new, 0 skipped, 0 failed"), std::string::npos)
            << child.out();
        EXPECT_NE(child.err().find(c.said), std::string::npos) << child.err();
        EXPECT_TRUE(on_device("c", c.box));
        EXPECT_FALSE(fs::exists(dir() / "c"));
    }
}

}  // namespace
}  // namespace mfpbox::testing
