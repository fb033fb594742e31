// A page whose transfer drops half-way is taken up again by the download
// job: with a Range request where the device answers 206, from the start
// where it ignores Range; either way the stored bytes are the device's.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "mfpbox_fixture.h"

namespace mfpbox::testing {
namespace {

namespace fs = std::filesystem;

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string header(const mfpemu::RequestRecord& r, const std::string& name) {
    for (const auto& [k, v] : r.headers) {
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    }
    return "";
}

TEST_F(MfpboxTest, ADroppedPageIsResumedOrRestartedAndStoredExactly) {
    constexpr std::uint64_t kSize = 300000;
    const struct {
        const char* what;
        bool device_ignores_range;
        const char* box;  // a box of its own: its document is the only one synced
    } cases[] = {{"resumed", false, "20"}, {"restarted", true, "21"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("dropped-") + c.what;
        mfpemu::Box box;
        box.number = c.box;
        ASSERT_TRUE(emulator_.device().add_box(box));
        mfpemu::Document doc = mfpemu::Document::named(name);
        doc.download_size = kSize;
        ASSERT_TRUE(emulator_.device().add_document(mfpemu::BoxKind::User, c.box, doc));
        emulator_.arm_file(mfpemu::Misbehaviour::drop_mid_body(kSize / 2));
        if (c.device_ignores_range) emulator_.arm_file(mfpemu::Misbehaviour::ignore_range(), 8);
        const std::size_t gets = emulator_.file_requests().size();
        const fs::path dir = scratch_ / c.what;

        const RunResult r =
            run({"sync", "--type", "png", std::string("user/") + c.box, dir.string()});
        ASSERT_EQ(r.exit_code, 0) << shown(r);
        mfpemu::PreparedFile page;
        page.image_type = "PNG";
        page.seed = "user_box/" + std::string(c.box) + "/" + name + "/1/PNG";
        page.size = kSize;
        EXPECT_EQ(file_bytes(dir / name / "page-001.png"), page.bytes());

        const auto all = emulator_.file_requests();
        std::vector<std::string> ranges;
        for (std::size_t i = gets; i < all.size(); ++i) ranges.push_back(header(all[i], "Range"));
        ASSERT_GE(ranges.size(), 2u);
        EXPECT_EQ(ranges[0], "");
        if (!c.device_ignores_range) {
            // The second GET asks for the rest, from no further than the drop.
            ASSERT_EQ(ranges.size(), 2u);
            ASSERT_EQ(ranges[1].rfind("bytes=", 0), 0u) << ranges[1];
            const std::uint64_t from = std::stoull(ranges[1].substr(6));
            EXPECT_GT(from, 0u);
            EXPECT_LE(from, kSize / 2);
        } else {
            // Every answer is the whole file: the job takes one from the
            // start, and the attempts stay few.
            EXPECT_LE(ranges.size(), 4u);
        }
    }
}

}  // namespace
}  // namespace mfpbox::testing
