// Rendered documents: the demonstration device's pages and thumbnails are real
// files, read back with poppler, libpng, libtiff and libjpeg.

#include <gtest/gtest.h>

#include <string>

#include "image_decoders.h"
#include "mfpemu/emulator.h"
#include "soap_post.h"
#include "support/child_process.h"
#include "temp_dir.h"

namespace {

using mfpemu::BoxKind;
using mfpemu::Emulator;
using mfpemu_test::call;
using mfpemu_test::HttpAnswer;
using mfpemu_test::p;
using mfpemu_test::Picture;
using tarnwick::testing::run_program;

using mfpemu_test::kAccount;

// Runs downloads and thumbnail requests against an emulator holding the demonstration documents
// and decodes what comes back. A Page row names a box, its password, a document and a page.
// fetch() turns the row into a download job over SOAP, reads the file over HTTP and ends the job;
// pdf_text() or a picture decoder then reads the bytes. fetch() also leaves the Content-Type in
// the fixture, where the next fetch overwrites it, so a test checks it in between.
struct Page {
    const char* kind;
    const char* number;
    const char* password;
    const char* document;
    int page;
};

const Page kReportPage3{"user_box", "1", "", "report", 3};

std::string box_of(const Page& page) {
    return mfpemu_test::box_params(page.kind, page.number, page.password);
}

mfpemu::EmulatorOptions demo() {
    mfpemu::EmulatorOptions o;
    o.demo = true;
    return o;
}

// googletest builds a new fixture for each test, so a thumbnail style, a download size or seeded
// documents set in one test do not reach the next.
class EmulatorRendered : public ::testing::Test {
  protected:
    EmulatorRendered() : emu(demo()) {}

    // Runs a download job for the page to its end; the file served ("" when
    // a step failed, which the test has reported).
    std::string fetch(const Page& page, const char* image_type) {
        // The answer to "download" carries both the JobID, needed for the status and for ending
        // the job, and the PATH the file is read from.
        auto started = call(emu.endpoint(), "download",
                            kAccount + p("DownloadType", "download") + box_of(page) +
                                p("ImageType", image_type) + p("DocumentName", page.document) +
                                p("PageNo", std::to_string(page.page)));
        EXPECT_EQ(started.status, 200) << started.body;
        const std::string id = started.at("//JobInfo/JobID");
        // Asked once, without a retry loop: the job has to be finished by the first status
        // request.
        auto polled = call(emu.endpoint(), "getDownloadStatus", kAccount + p("JobID", id));
        EXPECT_EQ(polled.at("//JobInfo/JobStatus"), "finish") << polled.body;
        // The checks here are EXPECT, not ASSERT, because a fatal googletest assertion needs a
        // function returning void. The job is therefore ended even after a failed read.
        HttpAnswer file = mfpemu_test::get(emu.file_url(started.at("//JobInfo/PATH")));
        EXPECT_EQ(file.status, 200);
        last_content_type = file.header("Content-Type");
        call(emu.endpoint(), "finishDownload",
             kAccount + p("JobID", id) + p("JobResult", "finish"));
        return file.status == 200 ? file.body : std::string();
    }

    // pdftotext's reading of a PDF, after pdfinfo has checked it.
    std::string pdf_text(const std::string& pdf) {
        // One fixed name in the test's own directory: each call overwrites the PDF of the call
        // before.
        const std::string path = dir.file("page.pdf");
        mfpemu_test::write_file(path, pdf);
        auto info = run_program({"/usr/bin/pdfinfo", path});
        EXPECT_EQ(info.status, 0) << info.err;
        // Matches pdfinfo's column spacing exactly; the newline after the 1 keeps a count such as
        // 12 from matching.
        EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
        EXPECT_EQ(info.err, "") << "poppler complained";
        // The final "-" sends the text to standard output, where run_program collects it; -layout
        // keeps words of one printed line together, which the phrase searches rely on.
        auto text = run_program({"/usr/bin/pdftotext", "-layout", path, "-"});
        EXPECT_EQ(text.status, 0) << text.err;
        return text.out;
    }

    Emulator emu;
    mfpemu_test::TempDir dir;
    std::string last_content_type;
};

TEST_F(EmulatorRendered, PdfPagesAreValidAndShowTheirBoxNameAndNumber) {
    struct Case {
        Page page;
        const char* box_text;
        const char* page_text;
    };
    // One row per kind of box. The polling box is asked for as number 0, but its expected text has
    // no number.
    const Case cases[] = {
        {kReportPage3, "User box 1 General", "Page 3 of 12"},
        {{"user_box", "2", "1234", "letter", 1}, "User box 2 Alice", "Page 1 of 1"},
        {{"fax_box", "1", "", "fax0001", 2}, "Fax box 1 Incoming", "Page 2 of 2"},
        {{"fax_polling_box", "0", "", "poll0001", 1}, "Fax polling box", "Page 1 of 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page.document);
        std::string pdf = fetch(c.page, "PDF");
        EXPECT_EQ(last_content_type, "application/pdf");
        std::string text = pdf_text(pdf);
        EXPECT_NE(text.find(c.box_text), std::string::npos) << text;
        EXPECT_NE(text.find(c.page.document), std::string::npos) << text;
        EXPECT_NE(text.find(c.page_text), std::string::npos) << text;
    }
}

// The three decoders share one signature, so a single loop can run the same size and ink checks on
// each format.
TEST_F(EmulatorRendered, RasterPagesDecodeAtThePageSize) {
    using Decoder = std::optional<Picture> (*)(const std::string&, std::string*);
    struct Case {
        const char* image_type;
        Decoder decode;
        const char* content_type;
    };
    const Case cases[] = {
        {"PNG", &mfpemu_test::decode_png, "image/png"},
        {"TIFF", &mfpemu_test::decode_tiff, "image/tiff"},
        {"JPG", &mfpemu_test::decode_jpeg, "image/jpeg"},
    };
    const Page letter{"user_box", "2", "1234", "letter", 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image_type);
        std::string error;
        auto a4 = c.decode(fetch(kReportPage3, c.image_type), &error);
        ASSERT_TRUE(a4) << error;
        EXPECT_EQ(last_content_type, c.content_type);
        // 100 dots per inch: A4 is 8.27 x 11.69 inches, Letter 8.5 x 11.
        EXPECT_EQ(a4->width, 827);
        // A4 is 210 x 297 mm, about 826.8 x 1169.3 dots at this resolution; the expected sizes are
        // those rounded up. Letter comes out whole, 850 x 1100.
        EXPECT_EQ(a4->height, 1170);
        std::size_t ink = a4->dark_pixels();
        EXPECT_GT(ink, 2000u) << "the texts are drawn";
        // Three bytes make a pixel, so size / 3 / 4 is a quarter of the pixels: 827 x 1170 =
        // 967590 pixels allow fewer than 241897 dark ones.
        EXPECT_LT(ink, a4->rgb.size() / 3 / 4) << "the page is mostly paper";
        auto us = c.decode(fetch(letter, c.image_type), &error);
        ASSERT_TRUE(us) << error;
        EXPECT_EQ(us->width, 850);
        EXPECT_EQ(us->height, 1100);
    }
    // Each page shows its own number.
    EXPECT_NE(fetch(kReportPage3, "PNG"), fetch({"user_box", "1", "", "report", 4}, "PNG"));
}

TEST_F(EmulatorRendered, ThumbnailsAreSmallPngPictures) {
    auto a = call(emu.endpoint(), "getThumbnail",
                  kAccount + box_of(kReportPage3) + p("DocumentName", "report"));
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.at("//THUMBNAIL/Image/ImageType"), "PNG");
    // The same thumbnail taken straight from the device: its byte count must agree with the
    // ImageSize in the SOAP answer, and its bytes are what gets decoded.
    auto image = emu.device().thumbnail_image(BoxKind::User, "1", "report");
    ASSERT_TRUE(image);
    EXPECT_EQ(a.at("//THUMBNAIL/Image/ImageSize"), std::to_string(image->size()));
    std::string error;
    auto picture = mfpemu_test::decode_png(*image, &error);
    ASSERT_TRUE(picture) << error;
    EXPECT_EQ(picture->width, 128);
    // Keeps the A4 proportions at a width of 128: 128 x 297 / 210 is about 181.
    EXPECT_EQ(picture->height, 181);
    EXPECT_GT(picture->dark_pixels(160), 20u);

    // A style asking for JPG gets a JPEG picture.
    mfpemu::ThumbnailStyle style = emu.device().thumbnail_style();
    // This changes a local copy; the device uses the new type only once the style is handed back
    // to it.
    style.image_type = "JPG";
    emu.device().set_thumbnail_style(style);
    auto jpeg = mfpemu_test::decode_jpeg(
        *emu.device().thumbnail_image(BoxKind::User, "1", "report"), &error);
    ASSERT_TRUE(jpeg) << error;
    EXPECT_EQ(jpeg->width, 128);
}

TEST_F(EmulatorRendered, GeneratedDocumentsKeepTheirSizedFillerBytes) {
    ASSERT_TRUE(mfpemu::seed_documents(emu.device(), 3));
    // Has to be set before the fetch, since the served file is expected to have exactly this many
    // bytes.
    emu.device().set_download_size(70001);
    std::string filler = fetch({"user_box", mfpemu::kBulkBoxNumber, "", "doc0002", 1}, "PNG");
    EXPECT_EQ(filler.size(), 70001u);
    // The eight-byte signature that opens every PNG file. The hex escape ends at the P, which is
    // no hex digit.
    EXPECT_EQ(filler.substr(0, 8), "\x89PNG\r\n\x1A\n");
    // A well-formed PNG around the filler: its picture is the frame's small
    // one, not the page.
    std::string error;
    const auto picture = mfpemu_test::decode_png(filler, &error);
    ASSERT_TRUE(picture) << error;
    EXPECT_EQ(picture->width, 8);
    EXPECT_EQ(picture->height, 8);
}

}  // namespace
