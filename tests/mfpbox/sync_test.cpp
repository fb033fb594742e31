// mfpbox sync against the emulator: documents stored once as joined files
// whose pages are the device's, the ledger that remembers them, and the
// names made from the device's hostile texts.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "mfpbox_fixture.h"

namespace mfpbox::testing {
namespace {

namespace fs = std::filesystem;

// What a program printed on standard output.
std::string output_of(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The page count pdfinfo reads, or -1.
int pdf_pages(const fs::path& path) {
    const std::string info = output_of("pdfinfo '" + path.string() + "' 2>&1");
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

int tiff_pages(const fs::path& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) return -1;
    const int n = TIFFNumberOfDirectories(tif);
    TIFFClose(tif);
    return n;
}

// The entries of dir other than the ledger's own files.
std::set<std::string> stored_names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".mfpbox-sync.db", 0) != 0) names.insert(name);
    }
    return names;
}

std::size_t count_method(const mfpemu::Emulator& emu, const std::string& method,
                         std::size_t from = 0) {
    std::size_t n = 0;
    const auto all = emu.requests();
    for (std::size_t i = from; i < all.size(); ++i) n += all[i].method == method;
    return n;
}

// While it lives, no file the children started meanwhile write may grow
// past `bytes`, as on a full disk: the signal such a write raises is
// ignored (and stays so through exec), so the write fails instead.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old_;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    struct rlimit old_ {};
    sighandler_t previous_ = SIG_DFL;
};

class SyncTest : public MfpboxTest {
  protected:
    fs::path dir() const { return scratch_ / "scans"; }
    RunResult sync(std::vector<std::string> args) {
        std::vector<std::string> full{"sync"};
        full.insert(full.end(), args.begin(), args.end());
        return run(full);
    }
    // A generated (not rendered) document in user box 10 whose pages are
    // `bytes` long.
    void add_plain(const std::string& name, std::uint32_t pages = 1, std::uint64_t bytes = 3000,
                   const std::string& date = "2024-01-01T00:00:00") {
        mfpemu::Document doc = mfpemu::Document::named(name);
        doc.page_count = pages;
        doc.download_size = bytes;
        doc.save_date = date;
        ASSERT_TRUE(emulator_.device().add_document(mfpemu::BoxKind::User, "10", doc));
    }
    // The bytes the device serves for that page of a document in user box 10.
    std::string device_page(const std::string& name, unsigned int page, std::uint64_t size,
                            const std::string& type = "PNG") const {
        mfpemu::PreparedFile f;
        f.image_type = type;
        f.seed = "user_box/10/" + name + "/" + std::to_string(page) + "/" + type;
        f.size = size;
        return f.bytes();
    }
};

TEST_F(SyncTest, StoresEachDocumentOnceAsAPdfOfTheDevicesPages) {
    const RunResult first = sync({"user/1", dir().string()});
    ASSERT_EQ(first.exit_code, 0) << shown(first);
    const auto docs = emulator_.device().documents(mfpemu::BoxKind::User, "1");
    ASSERT_EQ(stored_names(dir()).size(), docs.size()) << first.out;
    for (const mfpemu::Document& doc : docs) {
        const fs::path file = dir() / (doc.name + ".pdf");
        SCOPED_TRACE(file.string());
        ASSERT_TRUE(fs::exists(file));
        EXPECT_EQ(pdf_pages(file), static_cast<int>(doc.page_count));
        // Each page is drawn with its number: they come in the device's order.
        const std::string text = output_of("pdftotext '" + file.string() + "' -");
        std::size_t at = 0;
        for (std::uint32_t p = 1; p <= doc.page_count; ++p) {
            const std::string label =
                "Page " + std::to_string(p) + " of " + std::to_string(doc.page_count);
            at = text.find(label, at);
            ASSERT_NE(at, std::string::npos) << label << "\n" << text;
        }
    }
    EXPECT_NE(first.out.find("summary: 6 new, 0 skipped, 0 failed, 0 removed"), std::string::npos)
        << first.out;

    // Nothing new: one list request, no download, every document skipped.
    const std::size_t before = emulator_.requests().size();
    const std::size_t gets_before = emulator_.file_requests().size();
    const RunResult second = sync({"user/1", dir().string()});
    ASSERT_EQ(second.exit_code, 0) << shown(second);
    EXPECT_EQ(emulator_.requests().size() - before, 1u);
    EXPECT_EQ(count_method(emulator_, "getDocList", before), 1u);
    EXPECT_EQ(emulator_.file_requests().size(), gets_before);
    EXPECT_NE(second.out.find("summary: 0 new, 6 skipped, 0 failed, 0 removed"), std::string::npos)
        << second.out;
}

TEST_F(SyncTest, TiffHoldsOneDirectoryPerPageAndPngAFolderOfPages) {
    RunResult r = sync({"--type", "tiff", "user/1", dir().string()});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    for (const mfpemu::Document& doc : emulator_.device().documents(mfpemu::BoxKind::User, "1")) {
        EXPECT_EQ(tiff_pages(dir() / (doc.name + ".tiff")), static_cast<int>(doc.page_count))
            << doc.name;
    }

    add_plain("plain", 3, 5000);
    const fs::path png = scratch_ / "png";
    r = sync({"--type", "png", "user/10", png.string()});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_EQ(stored_names(png / "plain"),
              (std::set<std::string>{"page-001.png", "page-002.png", "page-003.png"}));
    for (unsigned int p = 1; p <= 3; ++p) {
        char page[32];
        std::snprintf(page, sizeof page, "page-%03u.png", p);
        EXPECT_EQ(file_bytes(png / "plain" / page), device_page("plain", p, 5000)) << page;
    }
}

TEST_F(SyncTest, LedgerRemembersWhatTheUserMovedAwayAndSeesNewSaves) {
    add_plain("memo");
    const fs::path png = dir();
    ASSERT_EQ(sync({"--type", "png", "user/10", png.string()}).exit_code, 0);
    fs::remove_all(png / "memo");

    // Moved away by the user: not fetched again, unless asked.
    RunResult r = sync({"--type", "png", "user/10", png.string()});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_FALSE(fs::exists(png / "memo"));
    EXPECT_NE(r.out.find("0 new, 1 skipped"), std::string::npos) << r.out;
    r = sync({"--type", "png", "--refetch", "user/10", png.string()});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_TRUE(fs::exists(png / "memo" / "page-001.png"));

    // Saved again on the device (a new save date): fetched again, beside the
    // first file, which is not replaced.
    const std::string first = file_bytes(png / "memo" / "page-001.png");
    mfpemu::Document again = mfpemu::Document::named("memo");
    again.download_size = 4000;
    again.save_date = "2024-02-02T10:00:00";
    r = run({"doc", "rm", "user/10", "memo"});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    ASSERT_TRUE(emulator_.device().add_document(mfpemu::BoxKind::User, "10", again));
    r = sync({"--type", "png", "user/10", png.string()});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_EQ(file_bytes(png / "memo" / "page-001.png"), first);
    EXPECT_EQ(file_bytes(png / "memo-2" / "page-001.png").size(), 4000u);
}

TEST_F(SyncTest, HostileNamesStayInsideTheFolderAndReplaceNothing) {
    const std::vector<std::string> names = {
        "../escape", "a/b",       "a_b",         "/etc/passwd",        "..", ".hidden", "Doc",
        "doc",       "tab\there", "line\nbreak", std::string(220, 'y')};
    for (const std::string& name : names) add_plain(name);
    fs::create_directories(dir());
    // The user's own file of a name that a device name maps to.
    std::ofstream(dir() / "a_b") << "mine";

    const RunResult r = sync({"--type", "png", "user/10", dir().string()});
    EXPECT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_EQ(file_bytes(dir() / "a_b"), "mine");
    // Nothing written beside the folder, nothing but folders of pages in it.
    EXPECT_EQ(stored_names(scratch_), (std::set<std::string>{"scans"}));
    std::set<std::string> pages;
    for (const auto& e : fs::recursive_directory_iterator(dir())) {
        const fs::path relative = fs::relative(e.path(), dir());
        if (relative.string().rfind(".mfpbox-sync.db", 0) == 0 || relative == "a_b") continue;
        ASSERT_EQ(relative.string().find(".."), std::string::npos) << relative;
        EXPECT_LE(relative.begin()->string().size(), 255u);
        for (char c : relative.string()) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << relative;
        if (e.is_regular_file()) pages.insert(file_bytes(e.path()));
    }
    // Every document once, each its own bytes.
    EXPECT_EQ(pages.size(), names.size()) << r.out;
    for (const std::string& name : names) {
        EXPECT_EQ(pages.count(device_page(name, 1, 3000)), 1u) << name;
    }
    // Control bytes are shown escaped, never raw.
    EXPECT_NE(r.out.find("tab\\x09here"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("line\\x0abreak"), std::string::npos) << r.out;
}

TEST_F(SyncTest, ANameTooLongForAFileIsStoredAndRemovedFromTheDevice) {
    // The library names a page's file after the document, and sync names the
    // document's folder after it too: a name of 300 bytes must fit both.
    const std::string long_name(300, 'x');
    const std::string other = std::string(280, 'x') + "-other";
    add_plain(long_name, 2, 3000);
    add_plain(other, 1, 4000);
    add_plain("short");
    const RunResult r = sync({"--type", "png", "--remove", "user/10", dir().string()});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_NE(r.out.find("summary: 3 new, 0 skipped, 0 failed, 3 removed"), std::string::npos)
        << r.out;
    EXPECT_TRUE(emulator_.device().documents(mfpemu::BoxKind::User, "10").empty());
    // Each document in its own folder, under a name that fits, its own pages.
    std::set<std::string> pages;
    for (const std::string& name : stored_names(dir())) {
        EXPECT_LE(name.size(), 255u) << name;
        for (const auto& e : fs::directory_iterator(dir() / name))
            pages.insert(file_bytes(e.path()));
    }
    EXPECT_EQ(pages, (std::set<std::string>{
                         device_page(long_name, 1, 3000), device_page(long_name, 2, 3000),
                         device_page(other, 1, 4000), device_page("short", 1, 3000)}));
}

TEST_F(SyncTest, NameTemplateFillsTheDevicesFieldsAndNumbersClashes) {
    add_plain("memo", 2, 3000, "2024-05-06T07:08:09");
    add_plain("memo/", 2, 3000, "2024-05-06T07:08:09");  // the same name once made safe
    RunResult r = sync(
        {"--type", "png", "--name", "{box} {name} {pages}p {date}", "user/10", dir().string()});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_EQ(stored_names(dir()), (std::set<std::string>{"user_10 memo 2p 2024-05-06_07-08-09",
                                                          "user_10 memo_ 2p 2024-05-06_07-08-09"}));
    r = sync({"--name", "{title}.pdf", "user/10", dir().string()});
    EXPECT_EQ(r.exit_code, 64) << shown(r);
    EXPECT_NE(r.err.find("unknown field {title}"), std::string::npos) << r.err;
}

// A box typed where DIR belongs is not taken for a folder to create.
TEST_F(SyncTest, ABoxWhereTheFolderBelongsIsRefused) {
    for (const std::string last : {"user/10", "fax/1", "polling"}) {
        SCOPED_TRACE(last);
        const RunResult r = sync({"user/1", last});
        EXPECT_EQ(r.exit_code, 64) << shown(r);
        EXPECT_NE(r.err.find("is a box, but DIR must come last"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("./" + last + " to mean a folder"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(last));
    }
    EXPECT_EQ(emulator_.recorder().count(), 0u);
}

TEST_F(SyncTest, NameClashesGetNumbersAndNeverReplaceAFile) {
    add_plain("memo");
    fs::create_directories(dir());
    std::ofstream(dir() / "memo") << "mine";
    std::ofstream(dir() / "memo-2") << "mine too";
    const RunResult r = sync({"--type", "png", "user/10", dir().string()});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_EQ(file_bytes(dir() / "memo"), "mine");
    EXPECT_EQ(file_bytes(dir() / "memo-2"), "mine too");
    EXPECT_EQ(file_bytes(dir() / "memo-3" / "page-001.png"), device_page("memo", 1, 3000));
}

TEST_F(SyncTest, ExecRunsTheGivenCommandOnlyWithThePathAsItsLastArgument) {
    add_plain("; rm -rf ~");
    add_plain("$(touch pwned)");
    const fs::path home = scratch_ / "home";
    fs::create_directories(home);
    std::ofstream(home / "canary") << "alive";
    const fs::path log = scratch_ / "exec.log";
    const std::string script =
        write_file("record", "#!/bin/sh\nprintf '[%s]\\n' \"$@\" >> " + log.string() + "\n");
    fs::permissions(script, fs::perms::owner_all);
    RunOptions options =
        on_device({"sync", "--type", "png", "user/10", dir().string(), "--exec", script, "first"});
    options.env["HOME"] = home.string();
    const RunResult r = run_piped(options);
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_EQ(file_bytes(home / "canary"), "alive");
    EXPECT_FALSE(fs::exists(scratch_ / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
    const std::string ran = file_bytes(log);
    EXPECT_NE(ran.find("[first]\n[" + (dir() / "; rm -rf ~").string() + "]\n"), std::string::npos)
        << ran;
    EXPECT_NE(ran.find("[first]\n[" + (dir() / "$(touch pwned)").string() + "]\n"),
              std::string::npos)
        << ran;

    // A command that fails, or cannot start, is reported; the sync goes on.
    add_plain("later");
    const RunResult failing =
        sync({"--type", "png", "user/10", dir().string(), "--exec", "/nonexistent/program"});
    EXPECT_EQ(failing.exit_code, 0) << shown(failing);
    EXPECT_NE(failing.out.find("--exec /nonexistent/program could not be started"),
              std::string::npos)
        << failing.out;
    EXPECT_TRUE(fs::exists(dir() / "later" / "page-001.png"));
}

TEST_F(SyncTest, AFailedDocumentStaysOnTheDeviceAndIsFetchedNextTime) {
    add_plain("good");
    add_plain("unlucky", 2);
    // The second page of "unlucky" is not found on the device's web server.
    emulator_.arm_file(mfpemu::Misbehaviour::not_found().only_for("/download/3/unlucky_2.png"));
    RunResult r = sync({"--type", "png", "--remove", "--jobs", "1", "user/10", dir().string()});
    EXPECT_EQ(r.exit_code, 69) << shown(r);
    EXPECT_NE(r.out.find("failed user/10 unlucky: get user/10 unlucky page 2"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("summary: 1 new, 0 skipped, 1 failed, 1 removed"), std::string::npos)
        << r.out;
    EXPECT_EQ(stored_names(dir()), (std::set<std::string>{"good"}));
    EXPECT_TRUE(emulator_.device().document(mfpemu::BoxKind::User, "10", "unlucky"));

    r = sync({"--type", "png", "--remove", "user/10", dir().string()});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_EQ(stored_names(dir()), (std::set<std::string>{"good", "unlucky"}));
    EXPECT_TRUE(emulator_.device().documents(mfpemu::BoxKind::User, "10").empty());
}

// With --json every line of standard output is one JSON object, the
// failure that ends the run included, so a line-by-line reader takes all.
TEST_F(SyncTest, JsonLinesEndWithTheFailureOnALineOfItsOwn) {
    add_plain("good");
    const RunResult r =
        run({"--json", "sync", "--type", "png", "user/10", "user/99", dir().string()});
    EXPECT_NE(r.exit_code, 0) << shown(r);
    std::istringstream lines(r.out);
    std::vector<nlohmann::json> objects;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_NO_THROW(objects.push_back(nlohmann::json::parse(line))) << line;
    }
    ASSERT_FALSE(objects.empty()) << r.out;
    EXPECT_TRUE(objects.back().contains("error")) << r.out;
    EXPECT_EQ(objects.back()["error"]["exit"], r.exit_code);
}

TEST_F(SyncTest, AFullDiskFailsTheDocumentsItCannotStoreAndLeavesNoneUnreported) {
    const auto docs = emulator_.device().documents(mfpemu::BoxKind::User, "1");
    RunResult r;
    {
        SCOPED_TRACE("too full for the ledger");
        FileSizeLimit full(16 * 1024);
        r = sync({"--remove", "user/1", dir().string()});
    }
    EXPECT_EQ(r.exit_code, 73) << shown(r);
    EXPECT_NE(r.err.find("make room on the disk of DIR"), std::string::npos) << r.err;
    {
        // Room for the ledger to start and for some documents, not all
        // (report's PDF alone is larger).
        FileSizeLimit full(64 * 1024);
        r = sync({"--remove", "user/1", dir().string()});
    }
    EXPECT_EQ(r.exit_code, 73) << shown(r);
    std::size_t stored = 0;
    std::size_t failed = 0;
    for (const mfpemu::Document& doc : docs) {
        SCOPED_TRACE(doc.name);
        const bool is_new = r.out.find("new user/1 " + doc.name + ":") != std::string::npos;
        const bool is_failed = r.out.find("failed user/1 " + doc.name + ":") != std::string::npos;
        EXPECT_NE(is_new, is_failed) << r.out;
        if (is_new) {
            EXPECT_TRUE(fs::exists(dir() / (doc.name + ".pdf")));
        } else {
            EXPECT_TRUE(emulator_.device().document(mfpemu::BoxKind::User, "1", doc.name));
        }
        stored += is_new;
        failed += is_failed;
    }
    EXPECT_GT(failed, 0u) << r.out;
    EXPECT_NE(r.out.find("summary: " + std::to_string(stored) + " new, 0 skipped, " +
                         std::to_string(failed) + " failed"),
              std::string::npos)
        << r.out;

    // With room again, the next sync finishes the work: every document once,
    // the box empty, no temporary file left.
    r = sync({"--remove", "user/1", dir().string()});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    std::set<std::string> expected;
    for (const mfpemu::Document& doc : docs) expected.insert(doc.name + ".pdf");
    EXPECT_EQ(stored_names(dir()), expected) << r.out;
    EXPECT_TRUE(emulator_.device().documents(mfpemu::BoxKind::User, "1").empty());
}

}  // namespace
}  // namespace mfpbox::testing
