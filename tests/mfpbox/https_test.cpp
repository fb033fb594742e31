// mfpbox over https: --pin, --cacert, and the known_devices store that
// records a device's key on first use and refuses it once it changes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "mfpbox_fixture.h"
#include "mfpemu/emulator.h"

namespace mfpbox::testing {
namespace {

// Adds a TLS device beside the plain one that the base class still provides; the tests here talk
// to device_ or to one they start themselves, not to emulator_.
class MfpboxHttpsTest : public MfpboxTest {
  protected:
    void SetUp() override {
        MfpboxTest::SetUp();
        device_ = start_device(0);
    }

    // A TLS device with the demonstration data and a fresh key; port 0 picks one.
    static std::unique_ptr<mfpemu::Emulator> start_device(int port) {
        // A fixed port is for the test that brings a device back at its old address with a new
        // key.
        mfpemu::EmulatorOptions options("127.0.0.1", port);
        options.tls = true;
        auto device = std::make_unique<mfpemu::Emulator>(options);
        mfpemu::seed_demo(device->device());
        return device;
    }

    // Lists the users over https with the given trust options, which go before the command. The
    // configuration directory is redirected into the scratch directory, so a run does not touch
    // the known_devices of whoever runs the tests.
    RunResult users(std::vector<std::string> trust, const std::string& home = "") const {
        RunOptions options;
        options.args = {"-d", device_->address()};
        options.args.insert(options.args.end(), trust.begin(), trust.end());
        options.args.push_back("users");
        if (home.empty()) {
            options.env["XDG_CONFIG_HOME"] = config_dir();
        } else {
            // XDG_CONFIG_HOME is left out here, and base_environment() does not pass it on, so the
            // program has to fall back to HOME.
            options.env["HOME"] = home;
        }
        return run_piped(options);
    }

    std::string config_dir() const { return (scratch_ / "config").string(); }
    std::string store() const { return config_dir() + "/mfpbox/known_devices"; }
    // A missing file reads as an empty string.
    static std::string read(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Held by pointer so that a test can stop the device and start another in its place.
    std::unique_ptr<mfpemu::Emulator> device_;
};

TEST_F(MfpboxHttpsTest, GivenTrustDecidesWhetherTheDeviceIsAsked) {
    // A second running device supplies a valid pin and certificate that belong to someone else, so
    // the refusals are about identity and not about malformed input.
    const std::unique_ptr<mfpemu::Emulator> other = start_device(0);
    const std::string own_ca = write_file("device.pem", device_->tls_certificate_pem());
    const std::string other_ca = write_file("other.pem", other->tls_certificate_pem());
    struct Case {
        const char* name;
        std::vector<std::string> trust;
        int exit_code;
        const char* says;  // a piece of the error line when refused
    };
    // 77 stands for a device that fails the trust check, 64 for trust options that are themselves
    // unusable. The rows that succeed without --https show that --pin or --cacert alone is enough
    // to select it.
    const std::vector<Case> cases = {
        {"its pin", {"--pin", device_->tls_pin()}, 0, ""},
        {"another device's pin",
         {"--https", "--pin", other->tls_pin()},
         77,
         "the device's public key is not the pinned one"},
        {"its certificate as CA", {"--cacert", own_ca}, 0, ""},
        {"another device's certificate as CA",
         {"--cacert", other_ca},
         77,
         "the device's certificate is not trusted"},
        {"a pin that is none", {"--pin", "sha256//short="}, 64, "--pin needs sha256//"},
        {"a CA file that is not there",
         {"--cacert", own_ca + ".missing"},
         64,
         "cannot read --cacert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal has to come before any request is sent, so the count must not move; an
        // accepted run adds exactly one.
        const std::size_t before = device_->request_count();
        const RunResult r = users(c.trust);
        EXPECT_EQ(r.exit_code, c.exit_code) << shown(r);
        if (c.exit_code == 0) {
            EXPECT_NE(r.out.find("alice"), std::string::npos) << shown(r);
            EXPECT_EQ(device_->request_count(), before + 1);
        } else {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << shown(r);
            EXPECT_EQ(device_->request_count(), before);
        }
    }
    // Given trust never touches the store.
    EXPECT_FALSE(std::filesystem::exists(store()));
}

TEST_F(MfpboxHttpsTest, TheFirstKeyIsRecordedAndAChangedOneRefused) {
    RunResult first = users({"--https"});
    ASSERT_EQ(first.exit_code, 0) << shown(first);
    const std::string key = device_->address();
    EXPECT_NE(first.err.find("first https connection to " + key), std::string::npos)
        << shown(first);
    EXPECT_NE(first.err.find(store() + " line 1"), std::string::npos) << shown(first);
    // The whole file is compared: one line with the address, a space and the pin, and nothing
    // else.
    EXPECT_EQ(read(store()), key + " " + device_->tls_pin() + "\n");
    // The mask leaves the nine read, write and execute bits, which must be 0600: the owner alone
    // may read or write the store.
    EXPECT_EQ(std::filesystem::status(store()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Known and unchanged: used quietly.
    RunResult again = users({"--https"});
    EXPECT_EQ(again.exit_code, 0) << shown(again);
    // The notice belongs to the first contact; a key that matches its entry must cause no output
    // on standard error.
    EXPECT_EQ(again.err, "");

    // The same address with a new key; its entry now follows another device's.
    std::ofstream rewritten(store());
    rewritten << "printer.example:443 " << device_->tls_pin() << "\n"
              << key << " " << device_->tls_pin() << "\n";
    // Closed explicitly because the stream lives until the end of the test, and the next run must
    // find the text on disk.
    rewritten.close();
    // Port and pin are read before the device goes away. The reset must come first as well: in a
    // plain assignment the new device would be started while the old one still held the port.
    const int port = device_->port();
    const std::string recorded = device_->tls_pin();
    device_.reset();
    device_ = start_device(port);
    // If both keys were equal, the refusal below would test nothing.
    ASSERT_NE(device_->tls_pin(), recorded);
    RunResult changed = users({"--https"});
    EXPECT_EQ(changed.exit_code, 77) << shown(changed);
    EXPECT_NE(changed.err.find("the key of " + key + " has changed"), std::string::npos)
        << shown(changed);
    EXPECT_NE(changed.err.find("remove line 2 of " + store()), std::string::npos) << shown(changed);
    // The replacement device started its count at zero, so this means that it was asked nothing at
    // all.
    EXPECT_EQ(device_->request_count(), 0u);
    // Nothing was written over the recorded key.
    EXPECT_NE(read(store()).find(key + " " + recorded + "\n"), std::string::npos);
}

TEST_F(MfpboxHttpsTest, TheStoreLivesUnderHomeWithoutXdgConfigHome) {
    const std::string home = (scratch_ / "home").string();
    // Only the home directory exists beforehand; .config/mfpbox below it is left to the program to
    // create.
    std::filesystem::create_directories(home);
    RunResult r = users({"--https"}, home);
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_EQ(read(home + "/.config/mfpbox/known_devices"),
              device_->address() + " " + device_->tls_pin() + "\n");
}

TEST_F(MfpboxHttpsTest, ADamagedStoreNamesItsLine) {
    std::filesystem::create_directories(config_dir() + "/mfpbox");
    std::ofstream(store()) << "# devices\n" << device_->address() << "\n";
    RunResult r = users({"--https"});
    EXPECT_EQ(r.exit_code, 78) << shown(r);
    EXPECT_NE(r.err.find(store() + " line 2 is not"), std::string::npos) << shown(r);
}

// The built-in emulator needs no -d and no trust option, and its key must not end up in
// known_devices.
TEST_F(MfpboxHttpsTest, TheBuiltInEmulatorServesHttpsWithItsOwnKey) {
    RunOptions options;
    options.args = {"--emulator", "--https", "users"};
    options.env["XDG_CONFIG_HOME"] = config_dir();
    RunResult r = run_piped(options);
    EXPECT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_NE(r.out.find("alice"), std::string::npos) << shown(r);
    EXPECT_FALSE(std::filesystem::exists(store()));
}

// Uses a device of its own with a single one-page document, so a successful sync means exactly one
// file request.
TEST_F(MfpboxHttpsTest, SyncTalksHttpsWithTheGivenTrust) {
    mfpemu::EmulatorOptions options;
    options.tls = true;
    mfpemu::Emulator device(options);
    mfpemu::Box box;
    box.number = "1";
    ASSERT_TRUE(device.device().add_box(box));
    mfpemu::Document doc = mfpemu::Document::named("scan");
    doc.page_count = 1;
    doc.rendered = true;  // a real PDF page, which sync checks
    ASSERT_TRUE(device.device().add_document(mfpemu::BoxKind::User, "1", doc));
    // Started just to have a valid pin that is not the device's.
    const mfpemu::Emulator other(options);
    for (const bool own_key : {false, true}) {
        SCOPED_TRACE(own_key ? "its key" : "another key");
        // Each run gets its own directory, so neither finds files left by the other.
        const std::string dir = (scratch_ / (own_key ? "own" : "other")).string();
        RunOptions run;
        run.args = {"-d",   device.address(), "--pin", own_key ? device.tls_pin() : other.tls_pin(),
                    "sync", "user/1",         dir};
        run.env["XDG_CONFIG_HOME"] = config_dir();
        const std::size_t before = device.request_count();
        const RunResult r = run_piped(run);
        if (own_key) {
            EXPECT_EQ(r.exit_code, 0) << shown(r);
            EXPECT_EQ(device.file_requests().size(), 1u) << shown(r);
        } else {
            EXPECT_NE(r.exit_code, 0) << shown(r);
            EXPECT_NE(r.err.find("not the pinned one"), std::string::npos) << shown(r);
            // The wrong pin must stop sync before it even lists the box, so the request count
            // stays the same.
            EXPECT_EQ(device.request_count(), before);
        }
    }
}

}  // namespace
}  // namespace mfpbox::testing
