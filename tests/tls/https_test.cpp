// The client's SSL flag: https to the device, its certificate checked
// against the system store, a CA file or a pinned key, and the password never
// on the wire in clear text.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "download/job_window.h"
#include "mfpemu/emulator.h"
#include "support/log_capture.h"
#include "support/recording_relay.h"
#include "support/recording_window.h"
#include "tarnwick/client.h"

namespace tarnwick::testing {
namespace {

// Drives a real client against in-process emulators and checks two sides of each exchange: the
// result the client delivers and what the device, or a relay in front of it, saw. The fixture
// starts a client, the test then sets its trust, and list_users() makes one request and hands back
// its result. Request counts on the device show whether a refusal came before the request was
// sent. The last tests need no started client: they fetch a pin by handshake and check which pin
// strings are accepted.
constexpr const char* kNamespace = "http://www.example.com/mfp/boxservice";
// Searched for as it stands in the recorded traffic, so it must be a text that occurs nowhere else
// in a request.
constexpr const char* kPassword = "pa55-on-the-wire";

// Gives each emulator that is built from it an https side, with a key and certificate the tests
// can ask for.
mfpemu::EmulatorOptions tls_options() {
    mfpemu::EmulatorOptions options;
    options.tls = true;
    return options;
}

// Owns a fresh directory for one scope. A failed creation throws, so an object that exists has a
// real path and the destructor never works on an empty one.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarnwick-tls-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer, and the name is
        // kept only once the directory exists.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~TempDir() {
        // The overload with an error code reports a failed removal without throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string write(const std::string& name, const std::string& text) const {
        const std::string path = path_ + "/" + name;
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the path goes to a reader that opens the file by name.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A started client with the SSL flag on, logged in with kPassword, delivering
// to a recording window.
class HttpsClientTest : public ::testing::Test {
  protected:
    void start(const std::string& server, bool ssl = true) {
        // A new client for each start: trust set on the one before does not carry over.
        client_ = std::make_unique<MfpSoapClient>();
        ASSERT_TRUE(client_->set_server(server.c_str(), ssl));
        ASSERT_TRUE(client_->set_account(true, "alice", kPassword));
        client_->set_soap_namespace(kNamespace);
        client_->set_callback_window_handle(&window_);
        client_->set_response_timeout_msec(10000);
        ASSERT_TRUE(client_->start_service(1));
    }
    // Ends the client while the fixture's window and device still exist.
    void TearDown() override { client_.reset(); }

    // Lists the users and waits for the result.
    DeliveredResult list_users() {
        // Results are numbered from zero, so the count before the call is the index of the new
        // one: with 2 recorded, this waits for 3 and returns at(2). It relies on no other request
        // being under way.
        const std::size_t before = window_.count();
        EXPECT_GT(client_->service_user_get_list(), 0);
        EXPECT_TRUE(window_.wait_for(before + 1));
        return window_.at(before);
    }

    mfpemu::Emulator device_{tls_options()};
    RecordingWindow window_;
    std::unique_ptr<MfpSoapClient> client_;
};

// One way of setting trust and its expected outcome. The function runs after start() and before
// the first request, and error is read only for refused rows.
struct TrustCase {
    const char* name;
    // Sets the client's trust; gets the device, another device and a
    // directory for files.
    std::function<void(MfpSoapClient&, const mfpemu::Emulator& device,
                       const mfpemu::Emulator& other, const TempDir& dir)>
        trust;
    bool accepted;
    const char* error;  // a piece of the error message when refused
};

// Takes each trust setting through a full listing with a new client. The second emulator only
// lends its key and certificate and is never contacted.
TEST_F(HttpsClientTest, TrustDecidesWhetherTheDeviceIsTalkedTo) {
    const mfpemu::Emulator other(tls_options());
    const std::vector<TrustCase> cases = {
        {"system store, self-signed device", [](auto&, auto&, auto&, auto&) {}, false,
         "TLS: the device's certificate is not trusted"},
        {"its pinned key",
         [](MfpSoapClient& c, auto& device, auto&, auto&) {
             // ASSERT_TRUE returns without a value when it fails, so these functions must return
             // void.
             ASSERT_TRUE(c.set_pinned_public_key(device.tls_pin().c_str()));
         },
         true, ""},
        {"another device's pinned key",
         [](MfpSoapClient& c, auto&, auto& other, auto&) {
             ASSERT_TRUE(c.set_pinned_public_key(other.tls_pin().c_str()));
         },
         false, "TLS: the device's public key is not the pinned one"},
        {"one of two pins is its key",
         [](MfpSoapClient& c, auto& device, auto& other, auto&) {
             // The matching pin comes second, so a client that compared only the first entry would
             // fail here.
             const std::string both = other.tls_pin() + ";" + device.tls_pin();
             ASSERT_TRUE(c.set_pinned_public_key(both.c_str()));
         },
         true, ""},
        {"its certificate as CA file",
         [](MfpSoapClient& c, auto& device, auto&, const TempDir& dir) {
             // The device's certificate is self-signed, so as a CA file it vouches for itself.
             c.set_ca_file(dir.write("device.pem", device.tls_certificate_pem()).c_str());
         },
         true, ""},
        {"another device's certificate as CA file",
         [](MfpSoapClient& c, auto&, auto& other, const TempDir& dir) {
             c.set_ca_file(dir.write("other.pem", other.tls_certificate_pem()).c_str());
         },
         false, "TLS: the device's certificate is not trusted"},
        {"a CA file that is not there",
         [](MfpSoapClient& c, auto&, auto&, const TempDir& dir) {
             // Setting the path reports nothing here; the missing file shows in the result of the
             // request.
             c.set_ca_file((dir.path() + "/missing.pem").c_str());
         },
         false, "TLS: the CA file cannot be used"},
        {"its CA file but another key pinned",
         [](MfpSoapClient& c, auto& device, auto& other, const TempDir& dir) {
             // The certificate passes against the CA file, yet the pin must match as well: one
             // check does not replace the other.
             c.set_ca_file(dir.write("device.pem", device.tls_certificate_pem()).c_str());
             ASSERT_TRUE(c.set_pinned_public_key(other.tls_pin().c_str()));
         },
         false, "TLS: the device's public key is not the pinned one"},
    };
    for (const TrustCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        // The device serves every row and its count keeps growing, so each row compares with its
        // own starting value.
        const std::size_t before = device_.request_count();
        start(device_.address());
        c.trust(*client_, device_, other, dir);
        LogCapture log;
        const DeliveredResult result = list_users();
        if (c.accepted) {
            EXPECT_EQ(result.result_code, RESULT_CODE_SUCCESS) << result.error_msg;
            EXPECT_EQ(device_.request_count(), before + 1);
        } else {
            EXPECT_EQ(result.result_code, RESULT_CODE_CLIENT_ERROR);
            EXPECT_EQ(result.error_code, SOAP_RESULT_CODE_CLIENT_ERROR);
            EXPECT_NE(result.error_msg.find(c.error), std::string::npos) << result.error_msg;
            // The log must have the text directly after the prefix, while the result's message may
            // have it anywhere.
            EXPECT_TRUE(log.contains("COM-ERROR: " + std::string(c.error))) << log.text();
            // Nothing of the request reached the device.
            EXPECT_EQ(device_.request_count(), before);
        }
        // Ends the client before dir is removed at the end of this pass, since its CA file may lie
        // in there.
        client_.reset();
    }
    EXPECT_EQ(other.request_count(), 0u);
}

// No trust is set, yet the expected error is about the connection and not the certificate: a plain
// http device never gets as far as showing one.
TEST_F(HttpsClientTest, ASslClientRefusesADeviceThatSpeaksPlainHttp) {
    mfpemu::Emulator plain;
    start(plain.address());
    const DeliveredResult result = list_users();
    EXPECT_EQ(result.result_code, RESULT_CODE_CLIENT_ERROR);
    EXPECT_NE(result.error_msg.find("TLS: no secure connection"), std::string::npos)
        << result.error_msg;
    EXPECT_EQ(plain.request_count(), 0u);
}

// Changes the pin between three listings of one client with keep-alive on. The second must fail
// although the first may have left an open connection to the same device.
TEST_F(HttpsClientTest, AKeptConnectionIsNotReusedUnderOtherTrust) {
    start(device_.address());
    client_->set_keep_alive(true);
    const mfpemu::Emulator other(tls_options());
    ASSERT_TRUE(client_->set_pinned_public_key(device_.tls_pin().c_str()));
    EXPECT_EQ(list_users().result_code, RESULT_CODE_SUCCESS);
    ASSERT_TRUE(client_->set_pinned_public_key(other.tls_pin().c_str()));
    EXPECT_EQ(list_users().result_code, RESULT_CODE_CLIENT_ERROR);
    ASSERT_TRUE(client_->set_pinned_public_key(device_.tls_pin().c_str()));
    EXPECT_EQ(list_users().result_code, RESULT_CODE_SUCCESS);
    // The first and third listings arrived. A second one sent over the kept connection would have
    // made this 3.
    EXPECT_EQ(device_.request_count(), 2u);
}

// Follows a download job to its end and checks both sides: one file request at the device and one
// file with content on disk.
TEST_F(HttpsClientTest, ADownloadFetchesItsFileOverHttpsWithThePin) {
    mfpemu::Box box;
    box.number = "1";
    ASSERT_TRUE(device_.device().add_box(box));
    ASSERT_TRUE(device_.device().add_document(mfpemu::BoxKind::User, "1",
                                              mfpemu::Document::named("report")));
    const TempDir dir;
    JobWindow jobs;
    start(device_.address());
    ASSERT_TRUE(client_->set_pinned_public_key(device_.tls_pin().c_str()));
    client_->set_download_dir(dir.path().c_str());
    client_->set_download_check_interval_msec(10);
    // Replaces the fixture's window set by start(), so the results of the job go to jobs and
    // list_users() would not see them.
    client_->set_callback_window_handle(&jobs);
    const int id = client_->service_doc_download(BoxHandle(BOX_TYPE_USER, "1", ""), IMAGE_TYPE_PDF,
                                                 "report", 1);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(jobs.wait_finals(id));
    const JobResult final = jobs.results().back();
    EXPECT_EQ(final.result_code, RESULT_CODE_SUCCESS) << final.error_msg;
    ASSERT_EQ(device_.file_requests().size(), 1u);
    // The directory started empty, so exactly one entry also means that no partial or temporary
    // file stayed behind.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_GT(entry.file_size(), 0u);
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

// Puts a relay between client and device and searches the bytes the client sent. The client gets
// the relay's address as its server, so its traffic has to pass there.
TEST(HttpsWire, ThePasswordNeverCrossesInClearTextWithTheSslFlagOn) {
    mfpemu::Emulator plain;
    mfpemu::Emulator secure(tls_options());
    struct Case {
        const char* name;
        const mfpemu::Emulator& device;
        bool ssl;
        bool clear_text_expected;
    };
    const Case cases[] = {
        // The control: the relay does see clear text when there is some.
        {"SSL flag off, plain device", plain, false, true},
        {"SSL flag on, plain device", plain, true, false},
        {"SSL flag on, https device", secure, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRelay relay(c.device.port());
        RecordingWindow window;
        MfpSoapClient client;
        ASSERT_TRUE(client.set_server(relay.address().c_str(), c.ssl));
        ASSERT_TRUE(client.set_account(true, "alice", kPassword));
        // Set in every row, but it decides only the https one: without the flag there is no key to
        // compare, and the plain device shows none.
        ASSERT_TRUE(client.set_pinned_public_key(secure.tls_pin().c_str()));
        client.set_soap_namespace(kNamespace);
        client.set_callback_window_handle(&window);
        client.set_response_timeout_msec(10000);
        ASSERT_TRUE(client.start_service(1));
        ASSERT_GT(client.service_user_get_list(), 0);
        ASSERT_TRUE(window.wait_for(1));
        const bool answered = window.at(0).result_code == RESULT_CODE_SUCCESS;
        // The equal pins pick out the https device. Row one is answered because the flag is off,
        // row two is not because neither side holds, and row three is because the pins are equal.
        EXPECT_EQ(answered, c.device.tls_pin() == secure.tls_pin() || !c.ssl);
        const std::string wire = relay.sent();
        // Without this, a relay that recorded nothing would pass the searches below for the wrong
        // reason.
        ASSERT_FALSE(wire.empty());
        EXPECT_EQ(wire.find(kPassword) != std::string::npos, c.clear_text_expected);
        // Names from the request are looked for too, so the whole message has to be hidden and not
        // just the password's value.
        EXPECT_EQ(wire.find("UserPassword") != std::string::npos, c.clear_text_expected);
        EXPECT_EQ(wire.find("getUserList") != std::string::npos, c.clear_text_expected);
    }
}

// Fetches a pin from an https device, from a plain one and for a malformed name. Failure is an
// empty pin together with a text in error.
TEST(HttpsKeyPin, TheFetchedPinIsTheDevicesKey) {
    mfpemu::Emulator secure(tls_options());
    std::string error;
    EXPECT_EQ(fetch_public_key_pin(secure.address().c_str(), nullptr, 5000, error),
              secure.tls_pin());
    EXPECT_EQ(error, "");
    // The handshake alone: the device saw no request.
    EXPECT_EQ(secure.request_count() + secure.file_requests().size(), 0u);

    mfpemu::Emulator plain;
    EXPECT_EQ(fetch_public_key_pin(plain.address().c_str(), nullptr, 5000, error), "");
    EXPECT_NE(error, "");
    // The text from the plain device is still in error here, so the check looks for the words that
    // belong to this failure.
    EXPECT_EQ(fetch_public_key_pin("no host/at all", nullptr, 5000, error), "");
    EXPECT_NE(error.find("invalid server name"), std::string::npos);
}

// Checks the accepted form of a pin and that a refused one leaves the earlier pin in force.
TEST(HttpsKeyPin, OnlyASha256PinIsAccepted) {
    const std::string good = "sha256//" + std::string(43, 'A') + "=";
    struct Case {
        std::string pin;
        bool accepted;
    };
    // An accepted entry has 44 characters after the prefix: 43 of base64 and one '='. The refused
    // rows miss this by one character less, by no '=', or by a '!' at the right length. A trailing
    // ';' is refused because an empty entry follows it.
    const Case cases[] = {
        {good, true},
        {good + ";" + good, true},
        {"", true},  // removes the pin
        {"sha256//" + std::string(42, 'A') + "=", false},
        {"sha256//" + std::string(44, 'A'), false},
        {"sha1//" + std::string(43, 'A') + "=", false},
        {good + ";", false},
        {"/etc/ssl/device.pem", false},
        {"sha256//" + std::string(42, 'A') + "!=", false},
    };
    MfpSoapClient client;
    ASSERT_TRUE(client.set_pinned_public_key(good.c_str()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pin);
        // Set again for each row, so that a refusal is seen as good still being there, also after
        // the row that removes the pin.
        ASSERT_TRUE(client.set_pinned_public_key(good.c_str()));
        EXPECT_EQ(client.set_pinned_public_key(c.pin.c_str()), c.accepted);
        EXPECT_EQ(client.get_pinned_public_key(), c.accepted ? c.pin : good);
    }
    // Null removes the pin just as an empty string does, and the getter then returns an empty
    // string, not null.
    EXPECT_TRUE(client.set_pinned_public_key(nullptr));
    EXPECT_STREQ(client.get_pinned_public_key(), "");
}

}  // namespace
}  // namespace tarnwick::testing
