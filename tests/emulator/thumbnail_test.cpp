// Thumbnails on the emulated device: the THUMBNAIL answer and its image styles.

#include <gtest/gtest.h>

#include <string>

#include "box_seed.h"
#include "mfpemu/emulator.h"
#include "soap_post.h"

namespace {

using mfpemu::BoxKind;
using mfpemu::Document;
using mfpemu::Emulator;
using mfpemu::ThumbnailStyle;
using mfpemu_test::call;
using mfpemu_test::HttpAnswer;
using mfpemu_test::p;

// Sends empty account fields and the parameters that name one document in one box. The test of
// refusals builds one list by hand instead, to leave some of them out.
std::string params(const char* kind, const char* number, const char* password, const char* doc) {
    return p("UserName", "") + p("UserPassword", "") + p("BoxKind", kind) + p("BoxNumber", number) +
           p("BoxPassword", password) + p("DocumentName", doc);
}

// Decodes strictly: the alphabet, "=" only at the end, line feeds skipped.
std::string decode(const std::string& text) {
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Holds the digits read so far, 6 bits each; count says how many of the low bits are still
    // unwritten. "iVBORw0=" has seven digits, 42 bits, which give five bytes and leave two padding
    // bits that are dropped.
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '\n' || c == '=') continue;
        auto v = kAlphabet.find(c);
        // The text returned here is no image, so the caller's comparison fails and shows the
        // reason.
        if (v == std::string::npos) return "<invalid base64>";
        // Bits already written shift up and fall off the top, which does no harm: at most 12 low
        // bits are ever pending.
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xff);
        }
    }
    return out;
}

// Gives every test a fresh emulator with one document in each of three boxes: "scan" in user box
// 1, "s" in user box 2, which has the password "pw", and "f" in fax box 3.
class EmulatorThumbnail : public ::testing::Test {
  protected:
    void SetUp() override {
        // The first box gets the number "0001" but is addressed as "1" from here on; answers show
        // the stored form. A fatal failure in SetUp keeps the test body from running.
        ASSERT_NO_FATAL_FAILURE(mfpemu_test::add_three_boxes(dev(), "0001", "3"));
        Document scan = Document::named("scan");
        scan.page_count = 2;
        scan.data_size = 77;
        ASSERT_TRUE(dev().add_document(BoxKind::User, "1", scan));
        ASSERT_TRUE(dev().add_document(BoxKind::User, "2", Document::named("s")));
        Document f = Document::named("f");
        f.fax_number = "0123";
        ASSERT_TRUE(dev().add_document(BoxKind::Fax, "3", f));
    }
    mfpemu::Device& dev() { return emu.device(); }
    Emulator emu;
};

TEST_F(EmulatorThumbnail, AnswersTheDocumentAndItsImage) {
    ThumbnailStyle style;
    // Five bytes keep the expected answer short and force padding: they encode to seven base64
    // digits and one "=".
    style.image_bytes = 5;
    style.image_type = "PNG";
    dev().set_thumbnail_style(style);
    auto a = call(emu.endpoint(), "getThumbnail", params("user_box", "1", "", "scan"));
    ASSERT_EQ(a.status, 200) << a.body;
    auto image = dev().thumbnail_image(BoxKind::User, "1", "scan");
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, "\x89PNG\r");  // the signature, cut to the size
    // Searches the raw body instead of using XPath, so the order of the elements and the exact
    // writing of the attributes are checked as well. The BoxNumber is "0001" although the request
    // said "1".
    EXPECT_NE(a.body.find("<THUMBNAIL><BoxBaseInfo BoxKind=\"user_box\" BoxNumber=\"0001\"/>"
                          "<UserDocInfo><DocumentName>scan</DocumentName><PageCount>2</PageCount>"
                          "<Resolution>600x600</Resolution><DataSize>77</DataSize>"
                          "<SaveDate>2024-01-01T00:00:00</SaveDate><DocumentSize>A4</DocumentSize>"
                          "<Color>color</Color></UserDocInfo>"
                          "<Image><ImageData>iVBORw0=</ImageData><ImageSize>5</ImageSize>"
                          "<ImageType>PNG</ImageType></Image></THUMBNAIL>"),
              std::string::npos)
        << a.body;

    // Back to the default style for a fax document, which is described by FaxDocInfo in place of
    // UserDocInfo.
    dev().set_thumbnail_style(ThumbnailStyle{});
    auto fax = call(emu.endpoint(), "getThumbnail", params("fax_box", "3", "", "f"));
    ASSERT_EQ(fax.status, 200) << fax.body;
    EXPECT_EQ(fax.at("//THUMBNAIL/FaxDocInfo/FaxNumber"), "0123");
    EXPECT_EQ(decode(fax.at("//THUMBNAIL/Image/ImageData")),
              *dev().thumbnail_image(BoxKind::Fax, "3", "f"));
    // The two documents have different images, so an answer that carried the wrong document's
    // image would be noticed.
    EXPECT_NE(*dev().thumbnail_image(BoxKind::Fax, "3", "f"),
              *dev().thumbnail_image(BoxKind::User, "1", "scan"));
}

TEST_F(EmulatorThumbnail, WritesTheImageInTheStyleSet) {
    struct Case {
        const char* name;
        // The lambdas in the table capture nothing, so they convert to plain function pointers.
        void (*change)(ThumbnailStyle&);
        const char* data_xpath;  // where ImageData is, "" when left out
        const char* size_text;   // ImageSize, nullptr when left out
        const char* type_text;   // ImageType, nullptr when left out
    };
    // Each row after the first changes one field of the default style, so a failing row points at
    // that field. In "size that disagrees" ImageSize says 3 while the image stays at 2048 bytes,
    // as the decoded data is still compared in full.
    const Case cases[] = {
        {"default", [](ThumbnailStyle&) {}, "//THUMBNAIL/Image/ImageData", "2048", "JPG"},
        {"no data", [](ThumbnailStyle& s) { s.with_image_data = false; }, "", "2048", "JPG"},
        {"no size", [](ThumbnailStyle& s) { s.with_image_size = false; },
         "//THUMBNAIL/Image/ImageData", nullptr, "JPG"},
        {"no type", [](ThumbnailStyle& s) { s.with_image_type = false; },
         "//THUMBNAIL/Image/ImageData", "2048", nullptr},
        {"size that disagrees", [](ThumbnailStyle& s) { s.reported_size = 3; },
         "//THUMBNAIL/Image/ImageData", "3", "JPG"},
        {"lower-case type", [](ThumbnailStyle& s) { s.image_type = "jpg"; },
         "//THUMBNAIL/Image/ImageData", "2048", "jpg"},
        {"without Image", [](ThumbnailStyle& s) { s.in_image_element = false; },
         "//THUMBNAIL/ImageData", "2048", "JPG"},
        {"line feeds", [](ThumbnailStyle& s) { s.line_length = 76; }, "//THUMBNAIL/Image/ImageData",
         "2048", "JPG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the defaults again, so the change of one row does not leak into the next.
        ThumbnailStyle style;
        c.change(style);
        dev().set_thumbnail_style(style);
        auto a = call(emu.endpoint(), "getThumbnail", params("user_box", "2", "pw", "s"));
        ASSERT_EQ(a.status, 200) << a.body;
        const bool wrapped = style.in_image_element;
        EXPECT_EQ(a.count("//THUMBNAIL/Image"), wrapped ? 1u : 0u);
        // Without the Image element the three fields sit directly under THUMBNAIL, so the paths
        // below are built from this prefix.
        std::string holder = wrapped ? "//THUMBNAIL/Image/" : "//THUMBNAIL/";
        auto image = dev().thumbnail_image(BoxKind::User, "2", "s");
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), 2048u);
        // Tests the first character: an empty path means that ImageData is expected to be missing.
        if (*c.data_xpath) {
            std::string data = a.at(c.data_xpath);
            EXPECT_EQ(decode(data), *image);
            EXPECT_EQ(data.find('\n') != std::string::npos, style.line_length > 0);
            if (style.line_length > 0) {
                // The index of the first line feed equals the length of the first line. With 76,
                // the 2732 base64 characters of a 2048-byte image run over many lines.
                EXPECT_EQ(data.find('\n'), style.line_length);
            }
        } else {
            EXPECT_EQ(a.count((holder + "ImageData").c_str()), 0u);
        }
        // Counts the element before reading it, because at returns "" for an element that is
        // missing and for one that is empty.
        EXPECT_EQ(a.count((holder + "ImageSize").c_str()), c.size_text ? 1u : 0u);
        if (c.size_text) {
            EXPECT_EQ(a.at((holder + "ImageSize").c_str()), c.size_text);
        }
        EXPECT_EQ(a.count((holder + "ImageType").c_str()), c.type_text ? 1u : 0u);
        if (c.type_text) {
            EXPECT_EQ(a.at((holder + "ImageType").c_str()), c.type_text);
        }
    }
}

TEST_F(EmulatorThumbnail, RefusesUnknownDocumentsAndWrongPasswords) {
    struct Case {
        std::string params;
        int code;
    };
    // For box 2 a wrong password and an empty one give the same error. The last row leaves out
    // UserPassword, BoxPassword and DocumentName and is refused as an invalid parameter.
    const Case cases[] = {
        {params("user_box", "1", "", "nope"), mfpemu::kDocumentNotFound},
        {params("user_box", "2", "bad", "s"), mfpemu::kWrongBoxPassword},
        {params("user_box", "2", "", "s"), mfpemu::kWrongBoxPassword},
        {params("user_box", "9", "", "s"), mfpemu::kBoxNotFound},
        {p("UserName", "") + p("BoxKind", "user_box") + p("BoxNumber", "1"),
         mfpemu::kInvalidParameter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        auto a = call(emu.endpoint(), "getThumbnail", c.params);
        EXPECT_EQ(a.status, 500);
        // All refusals share HTTP status 500, so the code in the fault's detail is what tells them
        // apart.
        EXPECT_EQ(a.at("//detail/mfp/errorcode"), std::to_string(c.code));
    }
    // Asked in process, the device reports an unknown document with an empty result and not with
    // an error code.
    EXPECT_FALSE(dev().thumbnail_image(BoxKind::User, "1", "nope"));
}

}  // namespace
