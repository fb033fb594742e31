// The page check against the emulator's generated files, which are framed
// as well-formed files of their type at every size from their smallest
// frame on (any range of them the same bytes as the whole), and against the
// same files with bytes changed.

#include "device/page_check.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "mfpemu/download.h"

namespace mfpbox::testing {
namespace {

namespace fs = std::filesystem;

class PageCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = fs::temp_directory_path() / ("mfpbox-page-" + std::to_string(getpid()));
    }
    void TearDown() override { fs::remove(path_); }
    std::string check(const std::string& bytes, PageFormat format) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
        return check_page(path_.string(), format);
    }
    fs::path path_;
};

struct Kind {
    const char* image_type;
    PageFormat format;
    // Sizes to sweep: across the smallest frame, and where the body's
    // segments (PNG chunks of 8 KiB, APP segments of 65537 bytes) split.
    std::uint64_t from;
    std::uint64_t to;
};

TEST_F(PageCheckTest, GeneratedFilesAreWholeAtEverySizeAndDamageShows) {
    const Kind kinds[] = {{"PNG", PageFormat::kPng, 100, 300},
                          {"PNG", PageFormat::kPng, 16300, 16700},
                          {"JPG", PageFormat::kJpeg, 65500, 65700},
                          {"TIFF", PageFormat::kTiff, 100, 260},
                          {"PDF", PageFormat::kPdf, 300, 700}};
    for (const Kind& k : kinds) {
        std::uint64_t whole_from = 0;
        for (std::uint64_t size = k.from; size <= k.to; ++size) {
            SCOPED_TRACE(std::string(k.image_type) + " of " + std::to_string(size));
            mfpemu::PreparedFile f;
            f.image_type = k.image_type;
            f.seed = "user_box/1/doc/1/" + std::string(k.image_type);
            f.size = size;
            const std::string bytes = f.bytes();
            ASSERT_EQ(bytes.size(), size);
            // A window that starts and ends anywhere is the whole's bytes.
            const std::uint64_t at = (size * 7) / 13;
            ASSERT_EQ(f.bytes(at, 70001), bytes.substr(at, 70001));
            const std::string verdict = check(bytes, k.format);
            if (!verdict.empty()) {
                // Below the smallest frame only.
                ASSERT_EQ(whole_from, 0u) << verdict;
                continue;
            }
            if (whole_from == 0) whole_from = size;
        }
        EXPECT_NE(whole_from, 0u) << k.image_type;
        EXPECT_LT(whole_from, k.from + 200) << k.image_type;
    }
    // Where each format can show a change: PNG everywhere (CRCs), the others
    // in their frame's structure (the JPEG's end marker, the TIFF's
    // version, the PDF's cross reference).
    const struct {
        const char* image_type;
        PageFormat format;
        std::uint64_t size;
        std::uint64_t changed;  // the byte changed
    } damaged[] = {{"PNG", PageFormat::kPng, 200000, 100000},
                   {"PNG", PageFormat::kPng, 200000, 199990},
                   {"JPG", PageFormat::kJpeg, 200000, 199999},
                   {"TIFF", PageFormat::kTiff, 5000, 2},
                   {"PDF", PageFormat::kPdf, 5000, 4970}};
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.image_type);
        mfpemu::PreparedFile f;
        f.image_type = d.image_type;
        f.seed = "damaged";
        f.size = d.size;
        std::string bytes = f.bytes();
        ASSERT_EQ(check(bytes, d.format), "");
        bytes[d.changed] = static_cast<char>(bytes[d.changed] ^ 0xFF);
        EXPECT_NE(check(bytes, d.format), "");
    }
}

// A page that claims a picture too large to decode is refused at once,
// whatever it holds after the claim.
TEST_F(PageCheckTest, APictureTooLargeToDecodeIsRefusedWithoutDecodingIt) {
    const auto be = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    std::string ihdr = "IHDR" + be(30000) + be(30000) + std::string("\x08\x02\0\0\0", 5);
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), static_cast<uInt>(ihdr.size())));
    const std::string png =
        "\x89PNG\r\n\x1A\n" + be(13) + ihdr + be(crc) + be(64) + "IDAT" + std::string(68, '\0');
    EXPECT_EQ(check(png, PageFormat::kPng), "not a whole PNG: too large to check (30000x30000)");
}

}  // namespace
}  // namespace mfpbox::testing
