/*
 * Checks the pieces a document download relies on: Base64 decoding, the building of local file
 * names, and the results that report status, progress and completion. Most tests run a table of
 * inputs through one function or through load_xml and compare the outcome exactly. Request
 * parameters take two routes: set_request_info turns them into typed fields of a result, while
 * get_download_path joins their texts into a file name. Both routes are fed by download_request,
 * so the two tables can be read side by side.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xml_document.h"
#include "result/base64.h"
#include "result/local_file_name.h"
#include "support/log_capture.h"
#include "tarnwick/result.h"

namespace tarnwick {
namespace {

using testing::LogCapture;

// Readable bytes for failure messages: printable as is, others as \xNN.
std::string shown(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Reading the bytes as unsigned keeps values from 0x80 up positive; as negative numbers they
    // would give a wrong index into digits after the shift.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            // The high half of the byte comes first: 0xE9 gives index 14, then 9, and prints as
            // \xe9.
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
    }
    return out;
}

// Decodes into a buffer of exactly the promised size, so that a write past
// it is caught by AddressSanitizer.
std::string decode(const std::string& text) {
    // Sized from the encoded length before decoding. Even for empty text there must be room for
    // one byte, because the decoder still writes its terminating zero.
    std::vector<unsigned char> out(base64_buffer_size(text.size()));
    const std::size_t count = base64_decode(text.c_str(), text.size(), out.data());
    // Built from the returned count instead of up to the first zero, so zero bytes inside the data
    // and the terminator remain visible to the comparison.
    return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count));
}

// A separate encoder for the test data, so the decoder is not checked against code it shares. The
// alphabet must stay in this order, as the position of a character is its 6-bit value.
std::string encode(const std::string& bytes) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Packs up to three bytes into 24 bits, first byte highest. For "A" (0x41) the group is
        // 0x410000; its top two 6-bit parts are both 16, which is Q, and the two absent bytes
        // become "=", giving "QQ==".
        unsigned int group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[(group >> 18) & 63];
        out += alphabet[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[group & 63] : '=';
    }
    return out;
}

// "QQ==" gives four bytes: A, two zeros for the padding, and the terminator. In "QUJDRA" the first
// four characters give ABC and the remaining two do not fill a group, so they add nothing. The s
// suffix is needed because a plain literal would end at its first zero byte.
TEST(Base64Test, Decodes) {
    using namespace std::string_literals;
    struct {
        std::string text;
        std::string bytes;  // the terminating zero included
    } cases[] = {
        {"QUJD", "ABC\0"s},
        {"QQ==", "A\0\0\0"s},  // padding decodes as zero bytes
        {"QUI=", "AB\0\0"s},
        {"QU\r\nJD", "ABC\0"s},
        {" Q*U!J\tD-", "ABC\0"s},   // bytes outside the alphabet are skipped
        {"QUJDRA", "ABC\0"s},       // a final partial group is dropped
        {"QUJDREVG", "ABCDEF\0"s},  // two groups
        {"+/+/", "\xfb\xff\xbf\0"s},
        {"", "\0"s},
        {"!!!!", "\0"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shown(c.text));
        // Both sides go through shown, so a failure prints readable escapes instead of raw control
        // bytes.
        EXPECT_EQ(shown(decode(c.text)), shown(c.bytes));
    }
}

TEST(Base64Test, LineBreaksAndNullText) {
    std::string payload;
    // 37 is odd, so the first 256 steps go through every byte value once; 300 bytes therefore
    // cover them all.
    for (int i = 0; i < 300; ++i) payload += static_cast<char>((i * 37) & 0xFF);
    const std::string plain = encode(payload);
    std::string broken;
    // 300 bytes encode to 400 characters without padding, which makes six lines. Since 76 is a
    // multiple of 4, these breaks fall between groups; a break inside a group is covered by the
    // table above.
    for (std::size_t i = 0; i < plain.size(); i += 76) broken += plain.substr(i, 76) + "\r\n";
    ASSERT_GT(plain.size(), 4u * 76u);
    EXPECT_EQ(decode(broken), payload + '\0');
    EXPECT_EQ(decode(plain), payload + '\0');

    // The filler value 7 would reveal a write: for null text not even the terminator is stored,
    // and the count is 0, not 1.
    unsigned char out[4] = {7, 7, 7, 7};
    EXPECT_EQ(base64_decode(nullptr, 8, out), 0u);
    EXPECT_EQ(out[0], 7);  // nothing written
}

// Path separators, control bytes and DEL turn into underscores one for one. Dots are harmless once
// the separators are gone, so "..." and "..x" stay; just the whole names "." and ".." are
// replaced, because they would name a directory.
TEST(LocalFileNameTest, StaysInsideTheDirectory) {
    using namespace std::string_literals;
    struct {
        const char* dir;
        // A std::string rather than a char pointer, since one case has a zero byte in the middle
        // of the name.
        std::string name;
        const char* path;
    } cases[] = {
        {"/dl", "a.PDF", "/dl/a.PDF"},
        {"", "a.PDF", "./a.PDF"},
        {nullptr, "a.PDF", "./a.PDF"},
        {"/dl/", "a", "/dl//a"},  // the directory is taken as it is
        {"/dl", "a/b", "/dl/a_b"},
        {"/dl", "../../etc/x", "/dl/.._.._etc_x"},
        {"/dl", "a\\b", "/dl/a_b"},
        {"/dl", "a\0b"s, "/dl/a_b"},
        {"/dl", "\x01x\x1f\x7f\n", "/dl/_x___"},
        {"/dl", ".", "/dl/_"},
        {"/dl", "..", "/dl/_"},
        {"/dl", "...", "/dl/..."},
        {"/dl", "..x", "/dl/..x"},
        {"/dl", "caf\xc3\xa9", "/dl/caf\xc3\xa9"},  // UTF-8 stays
    };
    for (const auto& c : cases) {
        // Constructing a std::string from a null pointer is undefined, so the null directory gets
        // a printable substitute.
        SCOPED_TRACE(std::string(c.dir ? c.dir : "(null)") + " + " + shown(c.name));
        EXPECT_EQ(local_file_name(c.dir, c.name), c.path);
    }
}

// The limit is 255 bytes: 251 letters plus ".PDF" fit, and one more letter triggers shortening. A
// shortened name is the kept start, "~", 16 hex digits and the extension, so ".PDF" leaves 255 -
// 17 - 4 = 234 bytes for the start, and no extension leaves 238.
TEST(LocalFileNameTest, ALongNameIsShortenedToFitAndOneThatFitsIsKept) {
    const std::string emoji = "\xf0\x9f\x98\x80";  // 4 bytes
    std::string emojis;
    for (int i = 0; i < 75; ++i) emojis += emoji;
    // 58 characters of 4 bytes take 232 bytes and a 59th would need 236. The two spare bytes are
    // left unused rather than splitting a character, so this file name ends up at 253 bytes.
    std::string kept_emojis;  // 234 bytes of room end inside the 59th
    for (int i = 0; i < 58; ++i) kept_emojis += emoji;
    struct {
        const char* what;
        std::string name;
        std::string kept;  // the name itself when it fits, else what stays before "~"
        std::string extension;
    } cases[] = {
        {"fits exactly", std::string(251, 'b') + ".PDF", std::string(251, 'b') + ".PDF", ""},
        {"one byte over", std::string(252, 'b') + ".PDF", std::string(234, 'b'), ".PDF"},
        {"300 ASCII bytes", std::string(296, 'a') + ".PDF", std::string(234, 'a'), ".PDF"},
        {"cut at a character", emojis + ".PNG", kept_emojis, ".PNG"},
        {"no extension", std::string(300, 'z'), std::string(238, 'z'), ""},
        {"a long tail is no extension", std::string(280, 'c') + "." + std::string(20, 'd'),
         std::string(238, 'c'), ""},
        {"unsafe bytes still replaced", "../" + std::string(297, 'e') + ".TIFF",
         ".._" + std::string(230, 'e'), ".TIFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = local_file_name("/dl", c.name);
        EXPECT_EQ(local_file_name("/dl", c.name), path);  // the same every time
        // Drops the four characters of "/dl/", as the limit applies to the file name and not to
        // the whole path.
        const std::string file = path.substr(4);
        EXPECT_LE(file.size(), kMaxFileNameBytes);
        if (c.name.size() <= kMaxFileNameBytes) {
            EXPECT_EQ(file, c.kept);
            continue;
        }
        // 17 is the "~" plus 16 hash digits. It must be an ASSERT, because the checks below cut
        // the string at positions that rely on this length.
        ASSERT_EQ(file.size(), c.kept.size() + 17 + c.extension.size()) << shown(file);
        EXPECT_EQ(file.substr(0, c.kept.size()), c.kept) << shown(file);
        EXPECT_EQ(file[c.kept.size()], '~') << shown(file);
        // No character outside the lowercase hex digits may be found in the 16 after the "~".
        EXPECT_EQ(file.substr(c.kept.size() + 1, 16).find_first_not_of("0123456789abcdef"),
                  std::string::npos)
            << shown(file);
        EXPECT_EQ(file.substr(file.size() - c.extension.size()), c.extension) << shown(file);
    }

    // The hash is of the whole name: a shared 280-byte prefix gives two files.
    const std::string prefix(280, 'p');
    // Both names are cut inside the run of p, after 233 bytes, so the words "one" and "two" are
    // lost and the hash alone keeps the files apart.
    EXPECT_NE(local_file_name("/dl", prefix + "one.TIFF"),
              local_file_name("/dl", prefix + "two.TIFF"));
    // Files stored under a shortened name are found again by later versions.
    EXPECT_EQ(local_file_name("/dl", std::string(296, 'a') + ".PDF"),
              "/dl/" + std::string(234, 'a') + "~c8268cb61791f9b4.PDF");
}

// The root is found even below another element and with a namespace prefix, but its name is
// case-sensitive. In the case with two JobInfo elements the second has no PATH, so the id becomes
// 2 while "/first" stays from the first one.
TEST(DownloadStatusTest, Bodies) {
    struct {
        const char* body;  // null: a missing element
        const char* error_msg;
        unsigned int job_id;
        const char* job_status;
        const char* path;
        std::vector<std::string> unknown;  // "Unknown node" lines
    } cases[] = {
        {"<Body><DOWNLOAD_STATUS><JobInfo><JobID>12</JobID><JobStatus>running</JobStatus>"
         "<PATH>/dl/a.pdf</PATH></JobInfo></DOWNLOAD_STATUS></Body>",
         "",
         12,
         "running",
         "/dl/a.pdf",
         {}},
        {"<Body><r><m:DOWNLOAD_STATUS><m:JobInfo><m:JobID>3</m:JobID><m:PATH>p</m:PATH>"
         "</m:JobInfo></m:DOWNLOAD_STATUS></r></Body>",
         "",
         3,
         "",
         "p",
         {}},
        // the later JobInfo wins for each field it holds
        {"<Body><DOWNLOAD_STATUS><JobInfo><JobID>1</JobID><JobStatus>running</JobStatus>"
         "<PATH>/first</PATH></JobInfo><JobInfo><JobID>2</JobID><JobStatus>finish</JobStatus>"
         "</JobInfo></DOWNLOAD_STATUS></Body>",
         "",
         2,
         "finish",
         "/first",
         {}},
        {"<Body><DOWNLOAD_STATUS><Extra/><JobInfo><JobID>5</JobID><Size>9</Size></JobInfo>"
         "</DOWNLOAD_STATUS></Body>",
         "",
         5,
         "",
         "",
         {"Unknown node [Extra]", "Unknown node [Size]"}},
        {"<Body><DOWNLOAD_STATUS/></Body>", "", 0, "", "", {}},
        {"<Body><download_status><JobInfo><JobID>5</JobID></JobInfo></download_status></Body>",
         "Invalid Root node",
         0,
         "",
         "",
         {}},
        {nullptr, "Root node is NULL", 0, "", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body ? c.body : "(null)");
        LogCapture log;
        XmlDocument xml;
        ResultInfo_DownloadStatus result(RequestInfo(SERVICE_ID_GET_DOWNLOAD_STATUS, 8, "h"),
                                         RESULT_CODE_SUCCESS);
        // A null body stands for a default-constructed node. It must give its own message,
        // distinct from the one for a root with the wrong name.
        if (c.body != nullptr) {
            ASSERT_TRUE(xml.load(c.body));
            result.load_xml(xml.root());
        } else {
            result.load_xml(XmlNode());
        }
        EXPECT_EQ(result.get_result_code(),
                  *c.error_msg ? RESULT_CODE_SERVER_ERROR : RESULT_CODE_SUCCESS);
        EXPECT_STREQ(result.get_error_msg(), c.error_msg);
        EXPECT_EQ(result.get_job_id(), c.job_id);
        EXPECT_EQ(result.get_job_status(), c.job_status);
        EXPECT_STREQ(result.get_path(), c.path);
        EXPECT_TRUE(log.has_message("ResultInfo_DownloadStatus::loadXml()"));
        std::vector<std::string> unknown;
        for (const std::string& m : log.messages_at("FINE ")) {
            // Keeps the lines that begin with this text, so both the unknown child of the root and
            // the unknown child of JobInfo are seen, in reading order.
            if (m.rfind("Unknown node", 0) == 0) unknown.push_back(m);
        }
        EXPECT_EQ(unknown, c.unknown);
    }
}

// Whatever service started the transfer, the result reports the progress id, so a receiver can
// tell it from the final result; the request id 31 is kept and still links it to the request.
TEST(DownloadProgressTest, CarriesTheProgressServiceId) {
    const SERVICE_ID ids[] = {SERVICE_ID_DOC_DOWNLOAD, SERVICE_ID_DOC_GET_PREVIEW};
    for (SERVICE_ID id : ids) {
        SCOPED_TRACE(static_cast<int>(id));
        LogCapture log;
        ResultInfo_DownloadProgress progress(RequestInfo(id, 31, "h"), RESULT_CODE_SUCCESS);
        EXPECT_EQ(progress.get_service_id(), SERVICE_ID_DOWNLOAD_PROGRESS);
        EXPECT_EQ(progress.get_req_id(), 31);
        EXPECT_EQ(progress.get_total_size(), 0u);
        EXPECT_EQ(progress.get_progress_size(), 0u);
        EXPECT_EQ(progress.get_download_status(), DAWNLOAD_STATUS_WAITING);

        // Values that differ from the defaults checked above, so the copy below cannot pass by
        // merely being newly initialized.
        progress.set_total_size(4096);
        progress.set_progress_size(1024);
        progress.set_download_status(DAWNLOAD_STATUS_RECEIVING);
        XmlDocument xml;
        ASSERT_TRUE(xml.load("<Body><DOWNLOAD_STATUS/></Body>"));
        progress.load_xml(xml.root());  // reads nothing
        const ResultInfo_DownloadProgress copy(progress);
        EXPECT_EQ(copy.get_service_id(), SERVICE_ID_DOWNLOAD_PROGRESS);
        EXPECT_EQ(copy.get_total_size(), 4096u);
        EXPECT_EQ(copy.get_progress_size(), 1024u);
        EXPECT_EQ(copy.get_download_status(), DAWNLOAD_STATUS_RECEIVING);
        // The capture began before construction, so a single line means that constructing, setting
        // and copying log nothing.
        EXPECT_EQ(log.messages(),
                  std::vector<std::string>{"ResultInfo_DownloadProgress::loadXml()"});
    }
}

// Filled by position in the tables, in the order kind, number, image type, document, page. This is
// not the order of the parts in the file name, so take care when adding a case.
struct DownloadParams {
    const char* kind;
    const char* no;
    const char* type;
    const char* doc;
    const char* page;
};

// A download request as the client builds it; a null text leaves the
// parameter out.
RequestInfo download_request(SERVICE_ID id, const DownloadParams& p) {
    RequestInfo request(id, 17, "10.0.0.5");
    // An additional parameter that neither the typed fields nor the file name may pick up.
    request.add_param("UserName", "alice", VT_BSTR);
    const std::pair<const char*, const char*> params[] = {
        {"BoxKind", p.kind},   {"BoxNumber", p.no}, {"DocumentName", p.doc},
        {"ImageType", p.type}, {"PageNo", p.page},
    };
    for (const auto& param : params) {
        // An empty text is still added as a parameter; null alone leaves it out. The tables use
        // both forms.
        if (param.second != nullptr) request.add_param(param.first, param.second, VT_BSTR);
    }
    return request;
}

// Conversion is strict for names and lenient for numbers: "jpg" in lower case is an unknown image
// type, while the page "12abc" reads as 12 and "x" as 0. An absent box kind gives
// BOX_TYPE_UNKNOWN, not the BOX_TYPE_USER a new result starts with.
TEST(DownloadTest, SetRequestInfo) {
    struct {
        SERVICE_ID id;
        DownloadParams params;
        BOX_TYPE type;
        const char* no;
        IMAGE_TYPE image;
        const char* doc;
        unsigned int page;
    } cases[] = {
        {SERVICE_ID_DOC_DOWNLOAD,
         {"user_box", "0001", "PDF", "doc0001", "1"},
         BOX_TYPE_USER,
         "0001",
         IMAGE_TYPE_PDF,
         "doc0001",
         1},
        {SERVICE_ID_DOC_GET_PREVIEW,
         {"fax_box", "12", "JPG", "f", "12abc"},
         BOX_TYPE_FAX,
         "12",
         IMAGE_TYPE_JPG,
         "f",
         12},
        {SERVICE_ID_DOC_DOWNLOAD,
         {"fax_polling_box", "0", "jpg", "", "x"},
         BOX_TYPE_FAX_POLLING,
         "0",
         IMAGE_TYPE_UNKNOWN,
         "",
         0},
        {SERVICE_ID_DOC_DOWNLOAD,
         {nullptr, nullptr, nullptr, nullptr, nullptr},
         BOX_TYPE_UNKNOWN,
         "",
         IMAGE_TYPE_UNKNOWN,
         "",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << " " << (c.params.kind ? c.params.kind : "-"));
        const RequestInfo request = download_request(c.id, c.params);
        // The factory's result is held in a unique_ptr, which deletes it at the end of the case.
        // The request passed here carries the finish id but shares the request id of the original
        // download.
        std::unique_ptr<ResultInfo> made(ResultInfo::create_result_info(
            RequestInfo(SERVICE_ID_FINISH_DOWNLOAD, request.get_req_id(), "10.0.0.5")));
        auto* result = dynamic_cast<ResultInfo_Download*>(made.get());
        // Stops the test if the factory made another type, before the pointer is used.
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->get_service_id(), SERVICE_ID_FINISH_DOWNLOAD);
        EXPECT_EQ(result->get_box_type(), BOX_TYPE_USER);
        EXPECT_EQ(result->get_image_type(), IMAGE_TYPE_UNKNOWN);

        // Replaces the finish id with that of the original request, so the caller sees which
        // operation completed.
        result->set_request_info(request);
        result->set_local_file_path("/dl/file");
        EXPECT_EQ(result->get_service_id(), c.id);
        EXPECT_EQ(result->get_req_id(), 17);
        EXPECT_EQ(result->get_box_type(), c.type);
        EXPECT_STREQ(result->get_box_no(), c.no);
        // The path must equal one built from the separate type and number, so the two views of the
        // box cannot drift apart.
        EXPECT_EQ(result->get_box_path(), BoxPath(c.type, c.no));
        EXPECT_EQ(result->get_image_type(), c.image);
        EXPECT_STREQ(result->get_doc_name(), c.doc);
        EXPECT_EQ(result->get_page_no(), c.page);
        EXPECT_STREQ(result->get_local_file_path(), "/dl/file");
        const ResultInfo_Download copy(*result);
        EXPECT_EQ(copy.get_box_path(), result->get_box_path());
        EXPECT_STREQ(copy.get_doc_name(), c.doc);
        EXPECT_STREQ(copy.get_local_file_path(), "/dl/file");
    }
}

// The same null node that makes the status result fail must leave this one at success, since its
// contents come from the request and not from XML.
TEST(DownloadTest, LoadXmlReadsNothing) {
    LogCapture log;
    ResultInfo_Download result(RequestInfo(SERVICE_ID_FINISH_DOWNLOAD, 2, "h"),
                               RESULT_CODE_SUCCESS);
    result.load_xml(XmlNode());
    EXPECT_EQ(result.get_result_code(), RESULT_CODE_SUCCESS);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"ResultInfo_Download::loadXml()"});
}

// The name is kind, number, document and page joined by underscores, then a dot and the type.
// "JPG" becomes "TIFF", while lower-case "jpg" is left as it is. Absent parameters count as empty
// texts, which leaves "___." in the last part. Cleaning covers the joined name, type included:
// "/../../x" ends up as "_.._.._x".
TEST(DownloadTest, DownloadPath) {
    struct {
        const char* dir;
        DownloadParams params;
        const char* path;
    } cases[] = {
        {"/dl", {"user_box", "0001", "PDF", "doc0001", "1"}, "/dl/user_box_0001_doc0001_1.PDF"},
        {"", {"user_box", "0001", "JPG", "doc0001", "1"}, "./user_box_0001_doc0001_1.TIFF"},
        {nullptr, {"fax_box", "3", "PNG", "d", "2"}, "./fax_box_3_d_2.PNG"},
        {"/dl", {"user_box", "1", "TIFF", "d", "1"}, "/dl/user_box_1_d_1.TIFF"},
        {"/dl", {"user_box", "1", "jpg", "d", "1"}, "/dl/user_box_1_d_1.jpg"},
        {"/dl", {nullptr, nullptr, nullptr, nullptr, nullptr}, "/dl/___."},
        // texts from the caller never leave the directory
        {"/dl",
         {"user_box", "0001", "PDF", "../../etc/x", "1"},
         "/dl/user_box_0001_.._.._etc_x_1.PDF"},
        {"/dl", {"user_box", "a/b", "PDF", "d", "1"}, "/dl/user_box_a_b_d_1.PDF"},
        {"/dl", {"..\\..", "1", "PDF", "d", "1"}, "/dl/.._.._1_d_1.PDF"},
        {"/dl", {"user_box", "1", "/../../x", "d\n", "1\t"}, "/dl/user_box_1_d__1_._.._.._x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const RequestInfo request = download_request(SERVICE_ID_DOC_DOWNLOAD, c.params);
        // Called on the class without a result object, so the path can be worked out from the
        // request alone.
        EXPECT_EQ(ResultInfo_Download::get_download_path(c.dir, request), c.path);
    }
}

}  // namespace
}  // namespace tarnwick
