/*
 * Tests the result that carries a document's preview image: how the image is read from XML, how it
 * is written to a file and how copies hold it. Small helpers build an answer body and load it, and
 * the tests then look at the bytes, size, type and local path. Saving works on what the last load
 * left, so a result has to be loaded first, and a successful save records the path that a later
 * load clears again. Tests that write files use a TempDir and compare its full listing, which also
 * reveals files that should not be there.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/xml_document.h"
#include "support/log_capture.h"
#include "tarnwick/result.h"

namespace tarnwick {
namespace {

using namespace std::string_literals;
using testing::LogCapture;

// A directory of its own under the system's temporary directory, with the
// download directory "dl" inside it, so that a file written beside the
// download directory shows up too. Removed with everything in it.
class TempDir {
  public:
    // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated
    // buffer, which data() of a non-const string gives. If it fails, both paths stay empty.
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            root_ = pattern;
            dl_ = root_ + "/dl";
            ::mkdir(dl_.c_str(), 0700);
        }
    }
    ~TempDir() {
        // With an error_code, remove_all reports a failed removal there and does not throw a
        // filesystem error out of the destructor. An empty root means nothing was created, so
        // nothing is removed.
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    // A copy would delete the same directory a second time, possibly while the other object is
    // still using it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& dl() const { return dl_; }
    // Every entry below the root, relative to it.
    std::set<std::string> entries() const {
        std::set<std::string> out;
        // The walk goes into subdirectories, and "dl" itself is listed, so a directory without
        // saved files gives {"dl"}.
        for (const auto& e : std::filesystem::recursive_directory_iterator(root_)) {
            out.insert(std::filesystem::relative(e.path(), root_).string());
        }
        return out;
    }

  private:
    std::string root_;
    std::string dl_;
};

std::string read_file(const std::string& path) {
    // Binary mode and the buffer iterators keep each byte, including blanks and zeros. A file that
    // cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A getThumbnail answer for a user box: box, document, then what follows.
std::string thumbnail(const std::string& image, const char* box_no = "0001",
                      const char* doc = "d1") {
    // The values are pasted in without escaping, so a character reference such as "&#10;" in a
    // document name is resolved by the parser and reaches the result as a newline.
    return std::string("<Body><THUMBNAIL><BoxBaseInfo BoxKind='user_box' BoxNumber='") + box_no +
           "'/><UserDocInfo><DocumentName>" + doc + "</DocumentName></UserDocInfo>" + image +
           "</THUMBNAIL></Body>";
}

// Wraps the image elements as a device would send them; some rows leave the wrapper out, because
// the elements are also accepted directly under THUMBNAIL.
std::string image_of(const std::string& children) { return "<Image>" + children + "</Image>"; }

// Base64 for ABC. As a plain pointer it can be joined with + only when the other side is a
// std::string, hence the s suffix on its neighbours.
const char* const kAbc = "<ImageData>QUJD</ImageData>";

std::string bytes_of(const ResultInfo_Thumbnail& result) {
    // A null image counts as empty. Otherwise the size is passed on, so zero bytes inside the data
    // are kept.
    if (result.get_image() == nullptr) return "";
    return std::string(reinterpret_cast<const char*>(result.get_image()), result.get_image_size());
}

RequestInfo request() { return RequestInfo(SERVICE_ID_DOC_GET_THUMBNAIL, 6, "10.0.0.5"); }

// The document is gone when this returns, so the checks that follow see what the result holds by
// itself. A failed ASSERT leaves only this helper, not the test that called it.
void load(ResultInfo_Thumbnail& result, const std::string& body) {
    XmlDocument xml;
    ASSERT_TRUE(xml.load(body)) << body;
    result.load_xml(xml.root());
}

// The decoder counts three bytes for each four characters plus a terminating zero: QUJD gives 3 +
// 1 = 4 and QUJDREVG gives 7. A nonzero ImageSize, before or after the data, replaces that count
// but is cut to it with a warning, so 100 becomes 4. In the row with two ImageData elements the
// first leaves a size of 7, which is then cut to the 4 bytes of the second.
TEST(ThumbnailTest, Loads) {
    struct {
        std::string body;
        const char* error_msg;
        // A std::string, because its s literals keep their zero bytes; a C string would end at the
        // first one and hide the terminating zero.
        std::string bytes;  // image bytes up to the image size
        IMAGE_TYPE type;
        bool clamped;  // a WARN line for an ImageSize past the data
    } cases[] = {
        {thumbnail(image_of("<ImageSize>3</ImageSize>"s + kAbc)), "", "ABC", IMAGE_TYPE_UNKNOWN,
         false},
        {thumbnail(image_of(kAbc + "<ImageSize>3</ImageSize>"s)), "", "ABC", IMAGE_TYPE_UNKNOWN,
         false},
        // without a size the decoder's count, terminating zero included
        {thumbnail(image_of(kAbc + "<ImageType>PNG</ImageType>"s)), "", "ABC\0"s, IMAGE_TYPE_PNG,
         false},
        {thumbnail(image_of("<ImageSize>0</ImageSize>"s + kAbc)), "", "ABC\0"s, IMAGE_TYPE_UNKNOWN,
         false},
        {thumbnail(image_of("<m:ImageType>JPG</m:ImageType><m:ImageData>QQ==</m:ImageData>")), "",
         "A\0\0\0"s, IMAGE_TYPE_JPG, false},
        {thumbnail(image_of(kAbc + "<ImageType>jpg</ImageType>"s)), "", "ABC\0"s,
         IMAGE_TYPE_UNKNOWN, false},
        // a size past the decoded bytes is cut to them
        {thumbnail(image_of(kAbc + "<ImageSize>100</ImageSize>"s)), "", "ABC\0"s,
         IMAGE_TYPE_UNKNOWN, true},
        {thumbnail(image_of("<ImageSize>5</ImageSize><ImageType>PNG</ImageType>")), "", "",
         IMAGE_TYPE_PNG, true},
        // a later ImageData replaces the earlier one; the size it set stays within it
        {thumbnail(image_of("<ImageData>QUJDREVG</ImageData>"s + kAbc)), "", "ABC\0"s,
         IMAGE_TYPE_UNKNOWN, true},
        {thumbnail(image_of("<ImageData/><ImageType>TIFF</ImageType>")), "", "", IMAGE_TYPE_TIFF,
         false},
        {thumbnail(image_of(kAbc + "<Other>9</Other>"s)), "", "ABC\0"s, IMAGE_TYPE_UNKNOWN, false},
        // image elements standing directly under THUMBNAIL
        {thumbnail(kAbc + "<ImageType>PDF</ImageType>"s), "", "ABC\0"s, IMAGE_TYPE_PDF, false},
        {thumbnail(""), "", "", IMAGE_TYPE_UNKNOWN, false},
        {"<Body><DOC_INFO>"s + kAbc + "</DOC_INFO></Body>", "Invalid Root node", "",
         IMAGE_TYPE_UNKNOWN, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        LogCapture log;
        ResultInfo_Thumbnail result(request(), RESULT_CODE_SUCCESS);
        load(result, c.body);
        EXPECT_EQ(result.get_result_code(),
                  *c.error_msg ? RESULT_CODE_SERVER_ERROR : RESULT_CODE_SUCCESS);
        EXPECT_STREQ(result.get_error_msg(), c.error_msg);
        EXPECT_EQ(bytes_of(result), c.bytes);
        EXPECT_EQ(result.get_image_size(), c.bytes.size());
        // Here the image pointer is null just when the size is 0, as in the row with ImageSize 5
        // and no data, where the size is cut to nothing.
        EXPECT_EQ(result.get_image() == nullptr, c.bytes.empty());
        EXPECT_EQ(result.get_image_type(), c.type);
        // Loading does not write a file, so there is no path yet.
        EXPECT_STREQ(result.get_local_file_path(), "");
        EXPECT_TRUE(log.has_message("ResultInfo_Thumbnail::loadXml()"));
        EXPECT_EQ(log.messages_at("WARN ").size(), c.clamped ? 1u : 0u);
        // With a wrong root neither the box nor the document was read, so there is nothing to
        // compare.
        if (!*c.error_msg) {
            EXPECT_EQ(result.get_box_type(), BOX_TYPE_USER);
            EXPECT_STREQ(result.get_box_no(), "0001");
            EXPECT_STREQ(result.get_doc_info().get_name(), "d1");
        }
    }
}

// A null body stops before anything is cleared, so image and path of the earlier load survive next
// to the new error. A body that is read clears them first, even when it brings no image.
TEST(ThumbnailTest, ReloadStartsFromNoImage) {
    TempDir dir;
    ResultInfo_Thumbnail result(request(), RESULT_CODE_SUCCESS);
    load(result, thumbnail(image_of(kAbc + "<ImageType>PNG</ImageType>"s)));
    ASSERT_TRUE(result.save_image_data(dir.dl().c_str()));

    // a missing body changes nothing
    result.load_xml(XmlNode());
    EXPECT_STREQ(result.get_error_msg(), "Root node is NULL");
    // Three bytes of ABC and the terminating zero.
    EXPECT_EQ(result.get_image_size(), 4u);
    EXPECT_STRNE(result.get_local_file_path(), "");

    ResultInfo_Thumbnail again(request(), RESULT_CODE_SUCCESS);
    load(again, thumbnail(image_of(kAbc + "<ImageType>PNG</ImageType>"s)));
    ASSERT_TRUE(again.save_image_data(dir.dl().c_str()));
    // The body is valid but has no image elements, so image, size, type and path must all be back
    // at their starting values.
    load(again, thumbnail(""));
    EXPECT_EQ(again.get_image(), nullptr);
    EXPECT_EQ(again.get_image_size(), 0u);
    EXPECT_EQ(again.get_image_type(), IMAGE_TYPE_UNKNOWN);
    EXPECT_STREQ(again.get_local_file_path(), "");
}

// The name is built from user_box, the box number and the document name, with the image type as
// extension, or "unknown" when the type is not recognised. Slashes, backslashes and the newline
// each become an underscore while dots stay, so "../../x" turns into ".._.._x", a single name
// inside the directory.
TEST(ThumbnailTest, SavesInsideTheDownloadDirectory) {
    struct {
        std::string body;
        bool saved;
        const char* file;  // inside dl
        std::string content;
        const char* error;  // the ERR line when not saved
    } cases[] = {
        {thumbnail(image_of("<ImageSize>3</ImageSize><ImageType>PNG</ImageType>"s + kAbc)), true,
         "user_box_0001_d1.PNG", "ABC", nullptr},
        // the decoder's count: the file ends in one zero byte
        {thumbnail(image_of(kAbc + "<ImageType>PDF</ImageType>"s)), true, "user_box_0001_d1.PDF",
         "ABC\0"s, nullptr},
        {thumbnail(image_of(kAbc + "<ImageType>jpg</ImageType>"s)), true,
         "user_box_0001_d1.unknown", "ABC\0"s, nullptr},
        {thumbnail(image_of(kAbc + "<ImageSize>100</ImageSize>"s)), true,
         "user_box_0001_d1.unknown", "ABC\0"s, nullptr},
        // names from the device never leave the directory
        {thumbnail(image_of(kAbc), "0001", "../../x"), true, "user_box_0001_.._.._x.unknown",
         "ABC\0"s, nullptr},
        {thumbnail(image_of(kAbc), "a/b", "..\\c&#10;"), true, "user_box_a_b_.._c_.unknown",
         "ABC\0"s, nullptr},
        {thumbnail(image_of("<ImageSize>3</ImageSize>")), false, nullptr, "",
         "ResultInfo_Thumbnail::save_image_data() ... no data"},
        {thumbnail(image_of("<ImageSize>0</ImageSize>"s + kAbc)), true, "user_box_0001_d1.unknown",
         "ABC\0"s, nullptr},
        {thumbnail(image_of(kAbc + "<ImageSize>0</ImageSize>"s)), false, nullptr, "",
         "ResultInfo_Thumbnail::save_image_data() ... no data"},
        // no BoxBaseInfo, so no document record to name the file after
        {"<Body><THUMBNAIL>"s + kAbc + "</THUMBNAIL></Body>", false, nullptr, "",
         "ResultInfo_Thumbnail::save_image_data() ... no document"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // A new directory per row, so that the listing at the end shows this row's file alone.
        TempDir dir;
        ASSERT_FALSE(dir.dl().empty());
        LogCapture log;
        ResultInfo_Thumbnail result(request(), RESULT_CODE_SUCCESS);
        load(result, c.body);
        // Rows that cannot be saved load without an error too: a missing image or document is
        // noticed only on saving. An ImageSize of 0 after the data also means no image, while the
        // same element before the data is ignored.
        ASSERT_EQ(result.get_result_code(), RESULT_CODE_SUCCESS);
        EXPECT_EQ(result.save_image_data(dir.dl().c_str()), c.saved);
        // The listing starts one level above dl, so a file written beside the download directory
        // would make the comparison fail.
        std::set<std::string> expected{"dl"};
        if (c.saved) {
            const std::string path = dir.dl() + "/" + c.file;
            expected.insert("dl/"s + c.file);
            EXPECT_EQ(result.get_local_file_path(), path);
            EXPECT_EQ(read_file(path), c.content);
            EXPECT_TRUE(log.has_message("ResultInfo_Thumbnail::save_image_data() file[" + path +
                                        "] size[" + std::to_string(c.content.size()) + "]"));
        } else {
            EXPECT_STREQ(result.get_local_file_path(), "");
            const std::vector<std::string> errors = log.messages_at("ERR  ");
            ASSERT_FALSE(errors.empty());
            // The reason for refusing is the last error logged; earlier error lines are allowed.
            EXPECT_EQ(errors.back(), c.error);
        }
        EXPECT_EQ(dir.entries(), expected);
        EXPECT_TRUE(
            log.has_message("ResultInfo_Thumbnail::save_image_data(dir[" + dir.dl() + "])"));
    }
}

// Both results have the same box, document and type and so the same file name. The second image is
// shorter, so bytes left over from the first would show.
TEST(ThumbnailTest, SavingAgainReplacesTheFile) {
    TempDir dir;
    ResultInfo_Thumbnail longer(request(), RESULT_CODE_SUCCESS);
    load(longer, thumbnail(image_of("<ImageType>PNG</ImageType><ImageData>QUJDREVG</ImageData>")));
    ASSERT_TRUE(longer.save_image_data(dir.dl().c_str()));
    ResultInfo_Thumbnail shorter(request(), RESULT_CODE_SUCCESS);
    // ImageSize 2 cuts the four decoded bytes to AB, against seven bytes in the file written
    // before.
    load(shorter,
         thumbnail(image_of("<ImageType>PNG</ImageType><ImageSize>2</ImageSize>"s + kAbc)));
    ASSERT_TRUE(shorter.save_image_data(dir.dl().c_str()));
    EXPECT_STREQ(shorter.get_local_file_path(), longer.get_local_file_path());
    EXPECT_EQ(read_file(shorter.get_local_file_path()), "AB");
    // One file remains: the second save added neither another name nor a leftover of its own.
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"dl", "dl/user_box_0001_d1.PNG"}));
}

TEST(ThumbnailTest, AFileErrorLeavesNoPath) {
    TempDir dir;
    LogCapture log;
    ResultInfo_Thumbnail result(request(), RESULT_CODE_SUCCESS);
    load(result, thumbnail(image_of(kAbc)));
    // A successful save first, so that there is a path for the failing save to clear.
    ASSERT_TRUE(result.save_image_data(dir.dl().c_str()));
    // This directory does not exist, and saving does not create it.
    const std::string missing = dir.dl() + "/missing";
    EXPECT_FALSE(result.save_image_data(missing.c_str()));
    EXPECT_STREQ(result.get_local_file_path(), "");
    const std::vector<std::string> errors = log.messages_at("ERR  ");
    ASSERT_FALSE(errors.empty());
    // The system's own text for the error is logged.
    EXPECT_EQ(errors.back(), "No such file or directory");
    // The file from the first save stays on disk although the result no longer names it.
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"dl", "dl/user_box_0001_d1.unknown"}));
}

TEST(ThumbnailTest, CopiesOwnTheirImage) {
    TempDir dir;
    // Held by a pointer so that it can be destroyed while its copies live on.
    auto original = std::make_unique<ResultInfo_Thumbnail>(request(), RESULT_CODE_SUCCESS);
    load(*original,
         thumbnail(image_of("<ImageType>PNG</ImageType><ImageSize>3</ImageSize>"s + kAbc)));
    ASSERT_TRUE(original->save_image_data(dir.dl().c_str()));
    ResultInfo_Thumbnail copy(*original);
    ResultInfo_Thumbnail assigned(request(), RESULT_CODE_SUCCESS);
    // The target already holds a different image, so the assignment has to replace one and not
    // just fill an empty result.
    load(assigned, thumbnail(image_of("<ImageData>QUJDREVG</ImageData>")));
    assigned = *original;
    EXPECT_NE(copy.get_image(), original->get_image());
    EXPECT_NE(assigned.get_image(), original->get_image());
    // Copied into a string, because the text returned by the result may not outlive it.
    const std::string path = original->get_local_file_path();
    original.reset();  // the copies' bytes must outlive it
    for (const ResultInfo_Thumbnail* r : {&copy, &assigned}) {
        EXPECT_EQ(bytes_of(*r), "ABC");
        EXPECT_EQ(r->get_image_type(), IMAGE_TYPE_PNG);
        EXPECT_EQ(r->get_local_file_path(), path);
        EXPECT_STREQ(r->get_doc_info().get_name(), "d1");
        EXPECT_EQ(r->get_req_id(), 6);
    }
    const ResultInfo_Thumbnail& same = assigned;
    // An assignment that released its own buffer before copying would lose the image here.
    assigned = same;  // self-assignment keeps the image
    EXPECT_EQ(bytes_of(assigned), "ABC");
}

}  // namespace
}  // namespace tarnwick
