// Files mfpbox saves: never over an existing file unless --overwrite, never
// two files of one run under one name, -o - for one file, page lists, and
// what stays after an interruption.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "mfpbox_fixture.h"

namespace mfpbox::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing download shows up as a
// failed comparison, not as an exception. Binary mode keeps the bytes exact for comparison with
// served().
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class FilesTest : public MfpboxTest {
  protected:
    void SetUp() override {
        MfpboxTest::SetUp();
        add_sized_document("sized", 70000, 9);
        // Only the path is set here. A test that needs the directory beforehand creates it itself;
        // the others leave that to the program.
        dir_ = (scratch_ / "out").string();
    }
    // The bytes the device served for its latest download job.
    std::string served() { return emulator_.device().download_jobs().back().file.bytes(); }
    // Throws when dir_ does not exist, so call it after something has been saved there.
    std::vector<std::string> names_in_dir() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        // directory_iterator gives entries in no particular order; sorting lets the tests compare
        // against a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string dir_;
};

// A run killed with SIGKILL leaves its staging directory: the next run into
// that directory removes it, and never one that a living run holds.
TEST_F(FilesTest, StagingLeftByAKilledRunIsRemovedByTheNextRun) {
    fs::create_directories(dir_);
    const fs::path empty = fs::path(dir_) / ".mfpbox-partial-k1lled";
    const fs::path half = fs::path(dir_) / ".mfpbox-partial-h4lfwy";
    const fs::path busy = fs::path(dir_) / ".mfpbox-partial-w0rk1n";
    for (const fs::path& p : {empty, half, busy}) fs::create_directories(p);
    std::ofstream(half / ".user_box_1_sized_1.PDF.tarnwick-part") << "half a page";
    // A run still receiving into its own.
    const int held = ::open(busy.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const RunResult r = run({"get", "user/1", "sized", "-o", dir_});
    ::close(held);
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_EQ(names_in_dir(),
              (std::vector<std::string>{".mfpbox-partial-w0rk1n", "user_box_1_sized_1.PDF"}));
}

TEST_F(FilesTest, AnExistingFileIsKeptUnlessOverwriteReplacesIt) {
    fs::create_directories(dir_);
    const fs::path target = fs::path(dir_) / "user_box_1_sized_1.PDF";
    std::ofstream(target) << "precious";
    const ino_t before = fs::status(target).type() == fs::file_type::regular
                             ? [&] { struct stat st{}; stat(target.c_str(), &st); return st.st_ino; }()
                             : 0;

    const RunResult kept = run({"get", "user/1", "sized", "--output-dir", dir_});
    ASSERT_EQ(kept.exit_code, 0) << shown(kept);
    EXPECT_EQ(read_all(target), "precious");
    const fs::path numbered = fs::path(dir_) / "user_box_1_sized_1-1.PDF";
    EXPECT_EQ(read_all(numbered), served());
    EXPECT_NE(kept.out.find("saved " + numbered.string() + " (" + target.string() +
                            " exists and was kept; --overwrite replaces it)"),
              std::string::npos)
        << kept.out;

    // --numbered says the same as the default; the next free number is taken.
    const RunResult again =
        run({"--json", "get", "user/1", "sized", "--numbered", "--output-dir", dir_});
    ASSERT_EQ(again.exit_code, 0) << shown(again);
    const json file = json::parse(again.out)["files"][0];
    EXPECT_EQ(file["path"], (fs::path(dir_) / "user_box_1_sized_1-2.PDF").string());
    EXPECT_EQ(file["kept_existing"], target.string());

    // --no-clobber keeps the existing file and stores nothing (as cp -n).
    const RunResult skipped = run({"get", "user/1", "sized", "--no-clobber", "--output-dir", dir_});
    ASSERT_EQ(skipped.exit_code, 0) << shown(skipped);
    EXPECT_EQ(read_all(target), "precious");
    EXPECT_NE(skipped.out.find("kept " + target.string() + " (it exists;"), std::string::npos)
        << skipped.out;
    EXPECT_EQ(names_in_dir().size(), 3u);

    const RunResult replaced = run({"get", "user/1", "sized", "--overwrite", "--output-dir", dir_});
    ASSERT_EQ(replaced.exit_code, 0) << shown(replaced);
    EXPECT_EQ(read_all(target), served());
    struct stat st {};
    stat(target.c_str(), &st);
    EXPECT_NE(st.st_ino, before) << "replaced by a rename, not written in place";
    // Nothing half-made is left behind.
    EXPECT_EQ(names_in_dir(),
              (std::vector<std::string>{"user_box_1_sized_1-1.PDF", "user_box_1_sized_1-2.PDF",
                                        "user_box_1_sized_1.PDF"}));
}

// -o as curl reads it: FILE for the one file a command makes, an existing
// directory or a path ending in / for a directory; never a directory named
// like the file.
TEST_F(FilesTest, OutputNamesTheFileOrTheDirectoryAsCurlDoes) {
    fs::create_directories(dir_);
    const std::string file = dir_ + "/page2.pdf";
    const RunResult one = run({"--json", "get", "user/1", "sized", "--page", "2", "-o", file});
    ASSERT_EQ(one.exit_code, 0) << shown(one);
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(read_all(file), served());
    EXPECT_EQ(json::parse(one.out)["files"][0]["path"], file);
    EXPECT_EQ(names_in_dir(), (std::vector<std::string>{"page2.pdf"}));

    const RunResult thumb = run({"thumbs", "user/1", "sized", "-o", dir_ + "/t.png"});
    ASSERT_EQ(thumb.exit_code, 0) << shown(thumb);
    EXPECT_TRUE(fs::is_regular_file(dir_ + "/t.png"));

    // An existing directory, or a new one written with a trailing slash.
    const RunResult into = run({"get", "user/1", "sized", "--page", "3", "-o", dir_});
    ASSERT_EQ(into.exit_code, 0) << shown(into);
    EXPECT_TRUE(fs::is_regular_file(dir_ + "/user_box_1_sized_3.PDF"));
    const RunResult made = run({"get", "user/1", "sized", "--page", "4", "-o", dir_ + "/new/"});
    ASSERT_EQ(made.exit_code, 0) << shown(made);
    EXPECT_TRUE(fs::is_regular_file(dir_ + "/new/user_box_1_sized_4.PDF"));

    // -o FILE for several files is refused before anything is fetched.
    const std::size_t jobs = emulator_.device().download_jobs().size();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"get", "user/1", "sized", "--pages", "1-2", "-o", dir_ + "/two.pdf"},
             {"get", "user/1", "sized", "--all-pages", "-o", dir_ + "/all.pdf"},
             {"thumbs", "user/1", "-o", dir_ + "/every.png"}}) {
        SCOPED_TRACE(args.back());
        const RunResult r = run(args);
        EXPECT_EQ(r.exit_code, 64) << shown(r);
        EXPECT_NE(r.err.find("names one file, and this command makes several; give a "
                             "directory: --output-dir"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(args.back()));
    }
    EXPECT_EQ(emulator_.device().download_jobs().size(), jobs);
}

TEST_F(FilesTest, NamesThatCollideWithinOneRunGetDistinctFiles) {
    // The device's file names turn both into user_box_1_a_b_1.PDF.
    for (const char* name : {"a/b", "a_b"}) {
        mfpemu::Document doc = mfpemu::Document::named(name);
        doc.download_size = 1000;
        ASSERT_TRUE(emulator_.device().add_document(mfpemu::BoxKind::User, "1", doc));
    }
    const RunResult thumbs =
        run({"--json", "thumbs", "user/1", "a/b", "a_b", "--overwrite", "--output-dir", dir_});
    ASSERT_EQ(thumbs.exit_code, 0) << shown(thumbs);
    const json files = json::parse(thumbs.out)["files"];
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[0]["path"], files[1]["path"]);
    for (const json& f : files) EXPECT_TRUE(fs::exists(f["path"].get<std::string>())) << f;
}

TEST_F(FilesTest, PageListsAndStandardOutput) {
    const RunResult some =
        run({"--json", "get", "user/1", "sized", "--pages", "2-3,7", "--output-dir", dir_});
    ASSERT_EQ(some.exit_code, 0) << shown(some);
    std::vector<int> pages;
    const json listed = json::parse(some.out);
    for (const json& f : listed["files"]) pages.push_back(f["page"]);
    EXPECT_EQ(pages, (std::vector<int>{2, 3, 7}));

    const RunResult preview =
        run({"--json", "preview", "user/1", "sized", "--pages", "4", "--output-dir", dir_});
    ASSERT_EQ(preview.exit_code, 0) << shown(preview);
    EXPECT_EQ(emulator_.device().download_jobs().back().page, 4u);
    EXPECT_EQ(emulator_.device().download_jobs().back().download_type, "preview");

    const RunResult out = run({"get", "user/1", "sized", "--page", "5", "-o", "-"});
    ASSERT_EQ(out.exit_code, 0) << shown(out);
    EXPECT_EQ(out.out, served());
    EXPECT_EQ(out.err, "");

    const std::size_t jobs = emulator_.device().download_jobs().size();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"get", "user/1", "sized", "--pages", "1-2", "-o", "-"},
             {"get", "user/1", "sized", "--all-pages", "-o", "-"},
             {"thumbs", "user/1", "-o", "-"},
             {"get", "user/1", "sized", "--pages", "3-1"},
             {"get", "user/1", "sized", "--pages", "0"},
             {"get", "user/1", "sized", "--pages", "1,,2"},
             {"get", "user/1", "sized", "--pages", "1-99999"},
             {"--json", "get", "user/1", "sized", "-o", "-"}}) {
        SCOPED_TRACE(args[args.size() - 2] + " " + args.back());
        const RunResult r = run(args);
        EXPECT_EQ(r.exit_code, 64) << shown(r);
    }
    EXPECT_EQ(emulator_.device().download_jobs().size(), jobs) << "no download started";
}

TEST_F(FilesTest, AHugePageCountIsRefusedWithoutBuildingAList) {
    mfpemu::Document doc = mfpemu::Document::named("huge");
    doc.page_count = 4000000000u;
    ASSERT_TRUE(emulator_.device().add_document(mfpemu::BoxKind::User, "1", doc));
    const RunResult r = run({"get", "user/1", "huge", "--all-pages", "--output-dir", dir_});
    EXPECT_EQ(r.exit_code, 76) << shown(r);
    EXPECT_TRUE(emulator_.device().download_jobs().empty());
}

// A device that stops sending a file is given up once --timeout has passed
// without data, instead of holding the command until the library's bound
// for a whole transfer; nothing is stored under the page's name.
TEST_F(FilesTest, AStalledFileTransferEndsAfterTheTimeout) {
    emulator_.arm_file(mfpemu::Misbehaviour::delayed(std::chrono::minutes(5)));
    RunOptions options =
        on_device({"--timeout", "1", "get", "user/1", "sized", "--output-dir", dir_});
    // Well short of the library's own stall bound of 30 s.
    options.timeout = std::chrono::seconds(20);
    const RunResult r = run_piped(options);
    EXPECT_FALSE(r.timed_out) << shown(r);
    // The library reports a stall as a network failure of the transfer.
    EXPECT_EQ(r.exit_code, 69) << shown(r);
    EXPECT_FALSE(fs::exists(fs::path(dir_) / "user_box_1_sized_1.PDF"));
}

TEST_F(FilesTest, AfterAnInterruptionTheSavedFilesAreListed) {
    // Pages 1 and 2 arrive; the device takes its time over starting page 3.
    emulator_.arm(mfpemu::Misbehaviour::delayed(std::chrono::milliseconds(0)).only_for("download"),
                  2);
    emulator_.arm(mfpemu::Misbehaviour::delayed(std::chrono::seconds(3)).only_for("download"));
    PipedChild child(on_device({"get", "user/1", "sized", "--pages", "1-3", "--output-dir", dir_}));
    for (std::size_t n = 1, downloads = 0; downloads < 3; ++n) {
        const auto record = emulator_.wait_for_request(n, std::chrono::seconds(20));
        ASSERT_TRUE(record);
        if (record->method == "download") ++downloads;
    }
    kill(child.pid(), SIGINT);
    const RunResult r = child.finish(std::chrono::seconds(30));
    EXPECT_EQ(r.exit_code, 130) << shown(r);
    for (const char* name : {"user_box_1_sized_1.PDF", "user_box_1_sized_2.PDF"}) {
        const std::string path = (fs::path(dir_) / name).string();
        EXPECT_TRUE(fs::exists(path));
        EXPECT_NE(r.out.find("saved " + path + " before the interruption"), std::string::npos)
            << r.out;
    }
    EXPECT_EQ(names_in_dir().size(), 2u) << "no partial file stays";
}

TEST_F(FilesTest, AfterAFailureTheSavedFilesAreListed) {
    // "sized" has 9 pages: page 1 is saved, page 99 is refused.
    const RunResult r = run({"get", "user/1", "sized", "--pages", "1,99", "--output-dir", dir_});
    EXPECT_EQ(r.exit_code, 65) << shown(r);
    const std::string path = (fs::path(dir_) / "user_box_1_sized_1.PDF").string();
    EXPECT_TRUE(fs::exists(path));
    EXPECT_NE(r.out.find("saved " + path + " before the failure"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("page 99"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace mfpbox::testing
