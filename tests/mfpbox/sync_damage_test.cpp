// Pages whose bytes were changed on the way with their length kept (a bad
// cable, a proxy): sync fails the document and keeps its original on the
// device, the next sync stores it; get keeps no file of such a page (76).
// Every format a page comes in, each a real picture of the page.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "mfpbox_fixture.h"

namespace mfpbox::testing {
namespace {

namespace fs = std::filesystem;

// Entries of dir, the ledger's own files left out.
std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".mfpbox-sync.db", 0) != 0) names.insert(name);
    }
    return names;
}

struct Format {
    const char* type;   // --type
    const char* shown;  // in the reason
    const char* box;    // a box of its own
};

const Format kFormats[] = {{"pdf", "not a whole PDF", "51"},
                           {"tiff", "not a whole TIFF", "52"},
                           {"png", "not a whole PNG", "53"},
                           {"jpg", "not a whole JPEG", "54"}};

class DamageTest : public MfpboxTest {
  protected:
    void add_rendered(const Format& f) {
        mfpemu::Box box;
        box.number = f.box;
        ASSERT_TRUE(emulator_.device().add_box(box));
        mfpemu::Document doc = mfpemu::Document::named("scan");
        doc.page_count = 2;
        doc.rendered = true;
        ASSERT_TRUE(emulator_.device().add_document(mfpemu::BoxKind::User, f.box, doc));
    }
    bool on_device(const Format& f) {
        return emulator_.device().document(mfpemu::BoxKind::User, f.box, "scan").has_value();
    }
};

TEST_F(DamageTest, SyncFailsADamagedDocumentAndKeepsItsOriginalUntilItComesWhole) {
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.type);
        add_rendered(f);
        const fs::path dir = scratch_ / f.type;
        const std::string box = std::string("user/") + f.box;
        // The second page's file: bytes in its middle changed.
        emulator_.arm_file(mfpemu::Misbehaviour::ignore_range());
        emulator_.arm_file(mfpemu::Misbehaviour::damaged());
        const std::size_t from = emulator_.request_count();
        RunResult r = run({"sync", "--type", f.type, "--remove", "--jobs", "1", box, dir.string()});
        EXPECT_EQ(r.exit_code, 76) << shown(r);
        EXPECT_NE(r.out.find("failed " + box + " scan: page 2 arrived damaged (" + f.shown),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("summary: 0 new, 0 skipped, 1 failed, 0 removed"), std::string::npos)
            << r.out;
        // Not even asked for: no removal follows a store that failed.
        const auto requests = emulator_.requests();
        for (std::size_t i = from; i < requests.size(); ++i) {
            EXPECT_NE(requests[i].method, "removeDoc");
        }
        EXPECT_TRUE(on_device(f));
        EXPECT_EQ(entries(dir), std::set<std::string>{});
        EXPECT_EQ(emulator_.file_misbehaviours().pending(), 0);

        r = run({"sync", "--type", f.type, "--remove", box, dir.string()});
        ASSERT_EQ(r.exit_code, 0) << shown(r);
        EXPECT_FALSE(on_device(f));
        EXPECT_EQ(entries(dir).size(), 1u) << r.out;
    }
}

TEST_F(DamageTest, GetKeepsNoFileOfADamagedPage) {
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.type);
        add_rendered(f);
        const fs::path dir = scratch_ / f.type;
        const std::string box = std::string("user/") + f.box;
        emulator_.arm_file(mfpemu::Misbehaviour::damaged());
        RunResult r = run(
            {"get", box, "scan", "--pages", "1-2", "--type", f.type, "--output-dir", dir.string()});
        EXPECT_EQ(r.exit_code, 76) << shown(r);
        EXPECT_NE(r.err.find("arrived damaged (" + std::string(f.shown)), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("no file of it was kept"), std::string::npos) << r.err;
        EXPECT_EQ(entries(dir), std::set<std::string>{});

        // Whole, the same pages are kept.
        r = run(
            {"get", box, "scan", "--pages", "1-2", "--type", f.type, "--output-dir", dir.string()});
        ASSERT_EQ(r.exit_code, 0) << shown(r);
        EXPECT_EQ(entries(dir).size(), 2u) << r.out;
    }
}

}  // namespace
}  // namespace mfpbox::testing
