/*
 * Plants links, a FIFO and swapped directories where downloads, previews and thumbnails are to be
 * saved, and expects a local file error or a file in the directory the request began with. The
 * plain tests put a Sandbox beside a loopback server and run a Fetch, or call save_image_data
 * directly. The HostileDownloadDir tests start requests through client_ and the emulator, wait for
 * the final results and inspect those. Two further tests check that a device which drips or stays
 * silent is given up by the low speed rule.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "download/download_fixture.h"
#include "platform/xml_document.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "tarnwick/network.h"
#include "tarnwick/request.h"
#include "tarnwick/result.h"

// What a device or another local user can plant in the download directory:
// none of it may carry a write outside the directory.

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPrecious = "precious";

// A file that cannot be opened gives nullopt, which keeps a missing file apart from an empty one;
// the tests compare with nullopt to show that nothing was created.
std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A failed write is not reported here; for the victim it would show up as a changed file in
// outside_untouched().
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A download directory "dl" and a directory "outside" holding a file that no
// write may reach, side by side in a temporary directory.
class Sandbox {
  public:
    Sandbox() {
        // mkdtemp replaces the XXXXXX in place, so it needs a writable string, and root_ may take
        // the name only afterwards.
        std::string name = (fs::temp_directory_path() / "tarnwick-hostile-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp");
        root_ = name;
        fs::create_directory(dl());
        fs::create_directory(outside());
        write_file(victim(), kPrecious);
    }
    ~Sandbox() {
        std::error_code ignored;
        // The overload with an error code does not throw for a file system error, which a
        // destructor must not do. Links are removed themselves, not what they point to.
        fs::remove_all(root_, ignored);
    }
    // A copy would delete the directory while the other object still uses it.
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    std::string dl() const { return root_ + "/dl"; }
    std::string outside() const { return root_ + "/outside"; }
    std::string victim() const { return outside() + "/victim"; }
    std::string root() const { return root_; }

    // Replaces dl by a link to outside; the real directory lives on as dl.old.
    void swap_dl_for_link() const {
        // The rename comes first because the link needs the name dl to be free. A handle opened on
        // the directory earlier follows the rename, so a writer that holds one ends up in dl.old,
        // while one that resolves the path again ends up in outside.
        fs::rename(dl(), root_ + "/dl.old");
        fs::create_directory_symlink(outside(), dl());
    }

    // Whatever is in outside besides the victim, which must be as it was.
    ::testing::AssertionResult outside_untouched() const {
        // A deleted victim reads as nullopt and so counts as changed too. Comparing the content
        // also catches a write through a hard link, which adds no entry to the directory.
        if (read_file(victim()) != std::optional<std::string>(kPrecious)) {
            return ::testing::AssertionFailure() << "the victim file was changed";
        }
        std::vector<std::string> extra;
        for (const auto& entry : fs::directory_iterator(outside())) {
            if (entry.path().filename() != "victim") extra.push_back(entry.path().string());
        }
        if (!extra.empty()) return ::testing::AssertionFailure() << "written: " << extra[0];
        return ::testing::AssertionSuccess();
    }

  private:
    std::string root_;
};

// The entries a target name can be planted as.
struct Plant {
    const char* name;
    // The target is a full path that must not exist yet, since the links and the FIFO are created
    // under it.
    std::function<void(const Sandbox&, const std::string& target)> make;
    // The text expected after the target's path and a colon in the error message.
    const char* reason;
};

const std::vector<Plant>& plants() {
    static const std::vector<Plant> all = {
        {"link to a file outside",
         [](const Sandbox& s, const std::string& t) { fs::create_symlink(s.victim(), t); },
         "a symbolic link, not followed"},
        {"dangling link to a new file outside",
         [](const Sandbox& s, const std::string& t) {
             // Nothing called "new" exists, so an open that followed the link and created the file
             // would leave a new entry in outside, where outside_untouched() finds it.
             fs::create_symlink(s.outside() + "/new", t);
         },
         "a symbolic link, not followed"},
        {"hard link to a file outside",
         [](const Sandbox& s, const std::string& t) { fs::create_hard_link(s.victim(), t); },
         "a file with other hard links, not written"},
        {"FIFO",
         [](const Sandbox&, const std::string& t) { ASSERT_EQ(::mkfifo(t.c_str(), 0600), 0); },
         "not a regular file, not written"},
    };
    return all;
}

// Counts the messages without reading them; the tests expect zero, as the transfers they watch
// must fail before a block is announced.
class NoticeCounter : public ResultWindow {
  public:
    int notices = 0;
    std::function<void()> on_notice;
    long send_message(unsigned int, std::uintptr_t, std::intptr_t) override {
        ++notices;
        if (on_notice) on_notice();
        return 1;
    }
};

std::string at(int port) { return "127.0.0.1:" + std::to_string(port); }

// One transfer as the download job makes it, counting its notices.
struct Fetch {
    // The order of the members matters: callback takes the address of window and progress is built
    // from request, so both must come later.
    RequestInfo request{SERVICE_ID_DOC_DOWNLOAD, 7, "127.0.0.1"};
    NoticeCounter window;
    Callback callback{&window};
    ResultInfo_DownloadProgress progress{request, RESULT_CODE_SUCCESS};
    HttpClient client{false};

    bool get(const LoopbackHttpServer& server, const std::string& local) {
        return client.connect(at(server.port()).c_str()) &&
               client.get_file("/doc.jpg", local.c_str(), callback, progress, request);
    }
};

// Both arguments are copied into the handler, so temporaries may be passed. What before itself
// captures by reference must outlive the server. It runs once the request has arrived and before a
// byte of the answer is sent, which lets a test change the disk in the middle of a transfer.
LoopbackHttpServer::StreamHandler answer(const std::string& body,
                                         std::function<void()> before = nullptr) {
    return [body, before](const std::string&, const LoopbackConnection& c) {
        if (before) before();
        c.send("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body);
    };
}

TEST(HostileTarget, APlantedEntryAtTheTargetIsRefusedAndNothingOutsideChanges) {
    for (const Plant& plant : plants()) {
        SCOPED_TRACE(plant.name);
        Sandbox box;
        const std::string local = box.dl() + "/doc.jpg";
        // Planted before the fetch starts, while the server stands ready to deliver a complete
        // answer: what stops the write is the state of the target, not the network.
        plant.make(box, local);
        LoopbackHttpServer server(answer("hostile bytes"));
        LogCapture log;
        Fetch fetch;
        EXPECT_FALSE(fetch.get(server, local));
        const std::string expected = local + ": " + plant.reason;
        EXPECT_EQ(fetch.client.get_local_file_error(), expected);
        EXPECT_TRUE(log.has_message("httpClient::get_file() Local File-ERROR: " + expected));
        EXPECT_EQ(fetch.window.notices, 0);
        EXPECT_TRUE(box.outside_untouched());
    }
}

TEST(HostileTarget, ADirectorySwappedWhileTheDeviceAnswersKeepsTheFileInTheOriginal) {
    Sandbox box;
    const std::string body(200000, 'x');
    // The swap happens after get_file began and before the first byte of
    // the answer, so only a directory opened at the start keeps the file.
    LoopbackHttpServer server(answer(body, [&] { box.swap_dl_for_link(); }));
    Fetch fetch;
    EXPECT_TRUE(fetch.get(server, box.dl() + "/doc.jpg"));
    // The complete body under its final name shows that the last step, too, worked in the
    // directory opened at the start and not through the path.
    EXPECT_EQ(read_file(box.root() + "/dl.old/doc.jpg"), body);
    EXPECT_TRUE(box.outside_untouched());
}

TEST(HostileTarget, ThumbnailSaveRefusesAPlantedEntryAndMarksTheResult) {
    RequestInfo request(SERVICE_ID_DOC_GET_THUMBNAIL, 3, "127.0.0.1");
    for (const Plant& plant : plants()) {
        SCOPED_TRACE(plant.name);
        Sandbox box;
        ResultInfo_Thumbnail thumbnail(request, RESULT_CODE_SUCCESS);
        XmlDocument doc;
        ASSERT_TRUE(
            doc.load("<Body><THUMBNAIL><BoxBaseInfo BoxKind='user_box' BoxNumber='1'/>"
                     "<UserDocInfo><DocumentName>d</DocumentName></UserDocInfo><Image>"
                     "<ImageType>PNG</ImageType><ImageData>QUJD</ImageData>"
                     "</Image></THUMBNAIL></Body>"));
        thumbnail.load_xml(doc.root());
        // Success is checked before the save, so that the client error below can only come from
        // save_image_data.
        ASSERT_EQ(thumbnail.get_result_code(), RESULT_CODE_SUCCESS);
        // The name is built from the XML above: box kind "user_box", box number "1", document name
        // "d" and image type "PNG". Planted under another name, the entry would not be met.
        const std::string target = box.dl() + "/user_box_1_d.PNG";
        plant.make(box, target);
        LogCapture log;
        EXPECT_FALSE(thumbnail.save_image_data(box.dl().c_str()));
        EXPECT_STREQ(thumbnail.get_local_file_path(), "");
        EXPECT_EQ(thumbnail.get_result_code(), RESULT_CODE_CLIENT_ERROR);
        EXPECT_STREQ(thumbnail.get_fault_string(), "Local File-ERROR");
        EXPECT_EQ(thumbnail.get_error_code(), SOAP_RESULT_CODE_CLIENT_ERROR);
        const std::string expected = target + ": " + plant.reason;
        EXPECT_EQ(thumbnail.get_error_msg(), expected);
        EXPECT_TRUE(log.has_message("ResultInfo_Thumbnail::save_image_data() Local File-ERROR: " +
                                    expected));
        EXPECT_TRUE(box.outside_untouched());
    }
}

// Through the client, against the emulator: what the caller receives.
class HostileDownloadDir : public DownloadTest {
  protected:
    void SetUp() override {
        // The base class goes first because the emulator is used right after it. A failed ASSERT
        // in SetUp keeps the test body from running.
        DownloadTest::SetUp();
        for (const char* name : {"alpha", "beta"}) {
            ASSERT_TRUE(emulator_.device().add_document(mfpemu::BoxKind::User, "1",
                                                        mfpemu::Document::named(name)));
        }
    }
    int thumbnails(const std::vector<std::string>& names) {
        return client_->service_doc_get_thumbnail(BoxHandle(BOX_TYPE_USER, "1", ""), names);
    }
    // Downloads, previews and thumbnails report a local failure in the same five fields, so one
    // check serves them all; only the message differs.
    void expect_local_file_error(const JobResult& r, const std::string& message) {
        EXPECT_EQ(r.result_code, RESULT_CODE_CLIENT_ERROR);
        EXPECT_EQ(r.fault_code, "SOAP-ENV:Client");
        EXPECT_EQ(r.fault_string, "Local File-ERROR");
        EXPECT_EQ(r.error_code, SOAP_RESULT_CODE_CLIENT_ERROR);
        EXPECT_EQ(r.error_msg, message);
    }
};

TEST_F(HostileDownloadDir, AMissingDirectoryIsALocalFileErrorNamingTheLocalPath) {
    const std::string missing = dir_ + "/missing";
    client_->set_download_dir(missing.c_str());
    LogCapture log;
    const int id = download();
    ASSERT_TRUE(jobs_.wait_finals(id));
    const auto finals = finals_of(id);
    ASSERT_EQ(finals.size(), 1u);
    // The message names the directory and not the file in it, because the directory is what could
    // not be opened.
    expect_local_file_error(finals[0], missing + ": No such file or directory");
    EXPECT_TRUE(log.has_message("httpClient::get_file() Local File-ERROR: " + missing +
                                ": No such file or directory"));
    EXPECT_TRUE(notices_of(id, DAWNLOAD_STATUS_RECEIVING).empty());

    const int thumb = thumbnails({"alpha"});
    ASSERT_TRUE(jobs_.wait_finals(thumb));
    const auto thumbs = finals_of(thumb);
    ASSERT_EQ(thumbs.size(), 1u);
    expect_local_file_error(thumbs[0], missing + ": No such file or directory");
}

TEST_F(HostileDownloadDir, ALinkPlantedAtTheDownloadOrPreviewTargetEndsTheRequest) {
    // Used for its outside directory alone; the links are planted in the fixture's dir_.
    Sandbox box;
    // The names must be the ones the client derives for these requests, the number being the page
    // asked for in the preview. With a wrong name the link would not be in the way and the
    // expected error would not come.
    const struct {
        const char* name;
        std::function<int()> start;
    } requests[] = {
        {"user_box_1_report_1.PDF", [&] { return download(); }},
        {"user_box_1_report_2.TIFF",
         [&] { return client_->service_doc_get_preview(user_box(), "report", 2); }},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(r.name);
        const std::string target = dir_ + "/" + r.name;
        fs::create_symlink(box.victim(), target);
        const int id = r.start();
        ASSERT_TRUE(jobs_.wait_finals(id));
        const auto finals = finals_of(id);
        ASSERT_EQ(finals.size(), 1u);
        expect_local_file_error(finals[0], target + ": a symbolic link, not followed");
        EXPECT_TRUE(box.outside_untouched());
    }
}

TEST_F(HostileDownloadDir, ThumbnailsStayInTheDirectoryTheRequestBeganWith) {
    Sandbox box;
    // After the first thumbnail is delivered the directory's path is made a
    // link to outside; the second must still land in the original.
    const std::string original = dir_;
    jobs_.on_delivery([&](const JobResult&, std::size_t index) {
        if (index == 0) {
            fs::rename(original, original + ".old");
            fs::create_directory_symlink(box.outside(), original);
        }
    });
    const int id = thumbnails({"alpha", "beta"});
    ASSERT_TRUE(jobs_.wait_finals(id, 2));
    // The handler refers to box and original, which end with this test, so it is taken off once
    // both results are in.
    jobs_.on_delivery(nullptr);
    const auto finals = finals_of(id);
    ASSERT_EQ(finals.size(), 2u);
    EXPECT_EQ(finals[1].result_code, RESULT_CODE_SUCCESS);
    EXPECT_TRUE(fs::exists(original + ".old/user_box_1_beta.JPG"));
    EXPECT_TRUE(box.outside_untouched());
    // The fixture removes its directory: give it back.
    fs::remove(original);
    // The link had to go first, as a directory cannot be renamed onto a link.
    fs::rename(original + ".old", original);
}

// A device that sends a few bytes now and then, for ever (bounded here by the
// test's own limit), must not hold the transfer.
TEST(HostileTarget, AFileThatDripsEndsByTheLowSpeedRuleLeavingNoFile) {
    Sandbox box;
    LoopbackHttpServer server([](const std::string&, const LoopbackConnection& c) {
        if (!c.send("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 100000\r\n\r\n")) {
            return;
        }
        // 4 bytes every 20 ms: 200 bytes a second, until the client leaves.
        for (int i = 0; i < 3000 && c.send("drip"); ++i) {
            if (c.wait_closed(20)) return;
        }
    });
    LogCapture log;
    Fetch fetch;
    // Under 1000 bytes a second for one second ends the transfer. The 200 a second sent here fall
    // below that although the line is never silent for long.
    fetch.client.set_low_speed_limit(1000, 1);
    const std::string local = box.dl() + "/doc.jpg";
    EXPECT_FALSE(fetch.get(server, local));
    bool too_slow = false;
    // Only the start of the message is compared, since the rest is libcurl's own wording with the
    // limits in it.
    for (const std::string& m : log.messages_at("ERR  ")) {
        too_slow |= m.rfind("httpClient::get_file() Network-ERROR: Operation too slow", 0) == 0;
    }
    EXPECT_TRUE(too_slow);
    EXPECT_STREQ(fetch.client.get_local_file_error(), "");
    // Nothing of the failed transfer is left.
    EXPECT_EQ(read_file(local), std::nullopt);
    EXPECT_TRUE(fs::is_empty(box.dl()));
    // Less than one block arrived, so there was nothing to announce.
    EXPECT_EQ(fetch.window.notices, 0);
}

TEST_F(HostileDownloadDir, TheClientsLowSpeedRuleReachesTheTransfer) {
    EXPECT_EQ(client_->get_download_low_speed_bytes(), 1024u);
    EXPECT_EQ(client_->get_download_low_speed_seconds(), 30u);
    // A file that starts 20 s late: far inside the default rule, well past
    // one second of silence.
    client_->set_download_low_speed_limit(1000, 1);
    emulator_.arm_file(mfpemu::Misbehaviour::delayed(std::chrono::seconds(20)));
    const auto t0 = std::chrono::steady_clock::now();
    const int id = download();
    ASSERT_TRUE(jobs_.wait_finals(id));
    // 15 seconds is less than the delay of 20, so the wait cannot have ended because the file
    // came, and it leaves ample room above the one second limit.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
    const auto finals = finals_of(id);
    ASSERT_EQ(finals.size(), 1u);
    // A stall counts as a failure of the HTTP exchange, unlike the client error that a local file
    // gives.
    EXPECT_EQ(finals[0].result_code, RESULT_CODE_HTTP_ERROR);
    EXPECT_EQ(finals[0].fault_string, "HTTP - Get Command");
}

}  // namespace
}  // namespace tarnwick::testing
