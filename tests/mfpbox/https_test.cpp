// mfpbox over https: --pin, --cacert, and the known_devices store that
// records a device's key on first use and refuses it once it changes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ca_signed_tls_server.h"
#include "mfpbox_fixture.h"
#include "mfpemu/emulator.h"

namespace mfpbox::testing {
namespace {

// Runs mfpbox against TLS emulators on the local machine and checks when it accepts a device's
// key, when it refuses, and what it writes to known_devices. Each test gets a device with a fresh
// key and a configuration directory under scratch_, so no store carries over from one test to
// another. The usual path is users(), which runs one command with the given trust options; the
// test then compares exit code, error text and store contents. The device's own request counter
// shows whether a refusal came before anything was sent. Exit code 77 marks refused trust, 64 an
// unusable option value and 78 a store that cannot be parsed.
class MfpboxHttpsTest : public MfpboxTest {
  protected:
    void SetUp() override {
        MfpboxTest::SetUp();
        device_ = start_device(0);
    }

    // A TLS device with the demonstration data and a fresh key; port 0 picks one.
    static std::unique_ptr<mfpemu::Emulator> start_device(int port) {
        mfpemu::EmulatorOptions options("127.0.0.1", port);
        options.tls = true;
        auto device = std::make_unique<mfpemu::Emulator>(options);
        // The alice that several tests look for in the users listing comes from this data.
        mfpemu::seed_demo(device->device());
        return device;
    }

    RunResult users(std::vector<std::string> trust, const std::string& home = "") const {
        RunOptions options;
        // The address is a bare host and port, so it is the trust words that bring https in:
        // --pin, --cacert and --trust-new are each given alone in some test, without --https. They
        // go before the command, as global options.
        options.args = {"-d", device_->address()};
        options.args.insert(options.args.end(), trust.begin(), trust.end());
        options.args.push_back("users");
        // With a home given, only HOME is set here, so the program has to find its store by the
        // fallback path. Otherwise XDG_CONFIG_HOME points into the scratch directory.
        if (home.empty()) {
            options.env["XDG_CONFIG_HOME"] = config_dir();
        } else {
            options.env["HOME"] = home;
        }
        return run_piped(options);
    }

    std::string config_dir() const { return (scratch_ / "config").string(); }
    std::string store() const { return config_dir() + "/mfpbox/known_devices"; }
    // A missing file reads as an empty string, so tests that care about absence check for
    // existence separately.
    static std::string read(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Held by pointer so that a test can destroy the device and start another on the same port,
    // which then has a new key.
    std::unique_ptr<mfpemu::Emulator> device_;
};

TEST_F(MfpboxHttpsTest, GivenTrustDecidesWhetherTheDeviceIsAsked) {
    // Only lends its pin and certificate as wrong answers; every request in this test is aimed at
    // device_.
    const std::unique_ptr<mfpemu::Emulator> other = start_device(0);
    const std::string own_ca = write_file("device.pem", device_->tls_certificate_pem());
    const std::string other_ca = write_file("other.pem", other->tls_certificate_pem());
    struct Case {
        const char* name;
        std::vector<std::string> trust;
        int exit_code;
        const char* says;  // a piece of the error line when refused
    };
    // Two kinds of failure are kept apart: a well-formed pin or CA that does not match the device
    // ends with 77, while a malformed pin or an unreadable CA file ends with 64.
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
        // One device serves all the cases, so its counter is compared with the value before each
        // run: one more after a success, unchanged after a refusal.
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

// --cacert trusts what the CA signed for the name the device is reached
// at, never a certificate it signed for another name.
TEST_F(MfpboxHttpsTest, ACaSignedCertificateForAnotherNameIsRefused) {
    const std::string pass = write_file("pass", "alice\n");
    for (const char* names : {"DNS:printer.other.example", "IP:127.0.0.1"}) {
        SCOPED_TRACE(names);
        const CaSignedTlsServer device(names);
        // Each server brings its own CA, so the file is written anew on each pass.
        const std::string ca = write_file("ca.pem", device.ca_pem());
        RunOptions options;
        // The server never gives a SOAP answer, so the timeout bounds the wait in the pass where
        // the certificate is accepted.
        options.args = {"-d",    device.address(),  "--cacert", ca,          "-u",
                        "alice", "--password-file", pass,       "--timeout", "3",
                        "users"};
        options.env["XDG_CONFIG_HOME"] = config_dir();
        const RunResult r = run_piped(options);
        if (std::string(names) == "IP:127.0.0.1") {
            // The same CA and the right name: the request goes (and gets no
            // SOAP answer from this server).
            EXPECT_GT(device.request_bytes(), 0u) << shown(r);
            // Any result but a trust refusal will do here, because the command cannot succeed
            // without an answer.
            EXPECT_NE(r.exit_code, 77) << shown(r);
            continue;
        }
        EXPECT_EQ(r.exit_code, 77) << shown(r);
        EXPECT_NE(r.err.find("users: "), std::string::npos) << shown(r);
        EXPECT_NE(r.err.find("--cacert"), std::string::npos) << shown(r);
        // The user name and password were given, so zero bytes shows that the refusal came before
        // they could be sent.
        EXPECT_EQ(device.request_bytes(), 0u);
    }
}

TEST_F(MfpboxHttpsTest, TheFirstKeyIsRecordedAndAChangedOneRefused) {
    RunResult first = users({"--trust-new"});
    ASSERT_EQ(first.exit_code, 0) << shown(first);
    const std::string key = device_->address();
    EXPECT_NE(first.err.find("first https connection to " + key), std::string::npos)
        << shown(first);
    EXPECT_NE(first.err.find(store() + " line 1"), std::string::npos) << shown(first);
    EXPECT_EQ(read(store()), key + " " + device_->tls_pin() + "\n");
    // The mask drops bits outside the ordinary permissions; what is left must be exactly read and
    // write for the owner.
    EXPECT_EQ(std::filesystem::status(store()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Known and unchanged: used quietly.
    RunResult again = users({"--https"});
    EXPECT_EQ(again.exit_code, 0) << shown(again);
    // The first-connection notice belongs to the recording run alone, so even one line on stderr
    // fails here.
    EXPECT_EQ(again.err, "");

    // The same address with a new key; its entry now follows another device's.
    std::ofstream rewritten(store());
    rewritten << "printer.example:443 " << device_->tls_pin() << "\n"
              << key << " " << device_->tls_pin() << "\n";
    // Closing flushes the text; until then the program could read an empty or partial store.
    rewritten.close();
    const int port = device_->port();
    const std::string recorded = device_->tls_pin();
    // The old device has to go first to free the port for the new one. Its port and pin were
    // copied out above because they cannot be read after this.
    device_.reset();
    device_ = start_device(port);
    // Guards the premise: were both keys the same, the refusal below would prove nothing.
    ASSERT_NE(device_->tls_pin(), recorded);
    // --trust-new accepts a key for an address with no entry, but does not override an entry that
    // disagrees.
    RunResult changed = users({"--https", "--trust-new"});
    EXPECT_EQ(changed.exit_code, 77) << shown(changed);
    EXPECT_NE(changed.err.find("the key of " + key + " has changed"), std::string::npos)
        << shown(changed);
    EXPECT_NE(changed.err.find("remove line 2 of " + store()), std::string::npos) << shown(changed);
    EXPECT_EQ(device_->request_count(), 0u);
    // Nothing was written over the recorded key.
    EXPECT_NE(read(store()).find(key + " " + recorded + "\n"), std::string::npos);
}

// A key known_devices does not hold yet may be a middleman's: before the
// user says yes (or gives --trust-new) not one byte of a request, and so no
// <UserPassword>, reaches it.
TEST_F(MfpboxHttpsTest, ANewKeyIsRefusedOffATerminalBeforeAnyCredentialIsSent) {
    // With login required, a request has to carry the password, so a counter that stays at zero
    // also shows that no password went out.
    device_->device().set_login_required(true);
    const std::string pass = write_file("pass", "alice\n");
    const std::string dir = (scratch_ / "scans").string();
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"users"}, {"sync", "user/1", dir}, {"get", "user/1", "report", "-o", dir}}) {
        SCOPED_TRACE(command[0]);
        RunOptions options;
        options.args = {"-d",    device_->address(), "--https", "-u",
                        "alice", "--password-file",  pass};
        options.args.insert(options.args.end(), command.begin(), command.end());
        options.env["XDG_CONFIG_HOME"] = config_dir();
        const RunResult r = run_piped(options);
        EXPECT_EQ(r.exit_code, 77) << shown(r);
        // The whole of stderr is compared, so an extra line or a changed word fails. The pin
        // appears twice: once as the key seen and once ready to be copied after --pin.
        EXPECT_EQ(r.err, "mfpbox: the https key of " + device_->address() + " (" +
                             device_->tls_pin() +
                             ") is not known yet and there is no terminal to ask on, so nothing "
                             "was sent; compare it with the device's certificate, then give "
                             "--pin " +
                             device_->tls_pin() +
                             ", or --cacert FILE for the CA that signed it, or --trust-new to "
                             "record it in " +
                             store() + "\n");
        // Neither counter is reset between commands, so zero here covers all the commands run so
        // far.
        EXPECT_EQ(device_->request_count(), 0u);
        EXPECT_EQ(device_->file_requests().size(), 0u);
        EXPECT_FALSE(std::filesystem::exists(store()));
    }
}

TEST_F(MfpboxHttpsTest, ANewKeyIsShownAndAskedForOnTheTerminal) {
    device_->device().set_login_required(true);
    const std::string question = "Trust this key and record it in " + store() + "? [y/N] ";
    const std::string prompt = "Password for alice@" + device_->address() + ": ";
    RunOptions options;
    options.args = {"-d", device_->address(), "--https", "-u", "alice", "users"};
    options.env["XDG_CONFIG_HOME"] = config_dir();

    // An explicit no, a bare Enter and an unknown word must all count as no, as the capital N in
    // the question promises.
    for (const char* answer : {"n\n", "\n", "maybe\n"}) {
        SCOPED_TRACE(answer);
        // The password answer is scripted although the prompt must not appear; the check below
        // looks for the prompt in the output.
        const RunResult no = run_on_terminal(options, {{question, answer}, {prompt, "alice\n"}});
        EXPECT_EQ(no.exit_code, 77) << shown(no);
        // The terminal turns each newline into a carriage return and newline, hence the \r\n. What
        // the program writes there, errors included, is collected in out.
        EXPECT_NE(no.out.find("The https key of " + device_->address() +
                              " is not known yet: it presents\r\n  " + device_->tls_pin()),
                  std::string::npos)
            << shown(no);
        EXPECT_NE(no.out.find("was not trusted, so nothing was sent; compare it"),
                  std::string::npos)
            << shown(no);
        // Not even the password was asked for.
        EXPECT_EQ(no.out.find(prompt), std::string::npos) << shown(no);
        EXPECT_EQ(device_->request_count(), 0u);
        EXPECT_FALSE(std::filesystem::exists(store()));
    }

    const RunResult yes = run_on_terminal(options, {{question, "y\n"}, {prompt, "alice\n"}});
    EXPECT_EQ(yes.exit_code, 0) << shown(yes);
    // The key first, then the password, then the request.
    const std::size_t asked = yes.out.find(question);
    ASSERT_NE(asked, std::string::npos) << shown(yes);
    EXPECT_GT(yes.out.find(prompt), asked) << shown(yes);
    EXPECT_NE(yes.out.find("alice"), std::string::npos) << shown(yes);
    EXPECT_EQ(read(store()), device_->address() + " " + device_->tls_pin() + "\n");
    // Asserted, not just expected, because the next check reads requests()[0].
    ASSERT_EQ(device_->request_count(), 1u);
    EXPECT_NE(device_->requests()[0].body.find("<UserPassword>alice</UserPassword>"),
              std::string::npos);

    // Known now: nothing is asked.
    const RunResult again = run_on_terminal(options, {{prompt, "alice\n"}});
    EXPECT_EQ(again.exit_code, 0) << shown(again);
    EXPECT_EQ(again.out.find("[y/N]"), std::string::npos) << shown(again);
}

TEST_F(MfpboxHttpsTest, TheStoreMatchesHostsWithoutRegardToCaseAndOnlyAppends) {
    const std::string port = std::to_string(device_->port());
    std::filesystem::create_directories(config_dir() + "/mfpbox");
    // Written by hand: a host in capitals, comments, a blank line, no end
    // to the last line.
    const std::string by_hand = "# office\nLocalHost:" + port + " " + device_->tls_pin() +
                                "\n\n  # old printer\nprinter.example:443 " + device_->tls_pin();
    // The temporary stream is destroyed at the end of the statement, which writes the text out
    // before the mode is set and the file is examined.
    std::ofstream(store()) << by_hand;
    chmod(store().c_str(), 0600);
    struct stat before {};
    ASSERT_EQ(stat(store().c_str(), &before), 0);
    // All three spellings have to find the LocalHost entry. A silent stderr and an unchanged file
    // show that none was taken for a new device and recorded again.
    for (const char* host : {"localhost", "LOCALHOST", "LocalHost"}) {
        SCOPED_TRACE(host);
        RunOptions options;
        options.args = {"-d", std::string(host) + ":" + port, "--https", "users"};
        options.env["XDG_CONFIG_HOME"] = config_dir();
        const RunResult r = run_piped(options);
        EXPECT_EQ(r.exit_code, 0) << shown(r);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read(store()), by_hand);
    }
    // A device not in it yet is appended after what was there, byte for byte.
    const RunResult added = users({"--trust-new"});
    ASSERT_EQ(added.exit_code, 0) << shown(added);
    EXPECT_NE(added.err.find(store() + " line 6"), std::string::npos) << shown(added);
    // The last line written by hand has no end, so a newline has to come before the new entry, or
    // the two would run together.
    EXPECT_EQ(read(store()), by_hand + "\n" + device_->address() + " " + device_->tls_pin() + "\n");
    struct stat after {};
    ASSERT_EQ(stat(store().c_str(), &after), 0);
    // Writing a new file and renaming it over the old one would change the inode; appending in
    // place keeps it. The permissions are compared for the same reason.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the store was replaced, not appended to";
    EXPECT_EQ(after.st_mode & 07777, 0600u);
}

TEST_F(MfpboxHttpsTest, TheStoreLivesUnderHomeWithoutXdgConfigHome) {
    const std::string home = (scratch_ / "home").string();
    // Only the home directory itself is made, so the program has to create .config/mfpbox below
    // it.
    std::filesystem::create_directories(home);
    RunResult r = users({"--trust-new"}, home);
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

TEST_F(MfpboxHttpsTest, TheBuiltInEmulatorServesHttpsWithItsOwnKey) {
    RunOptions options;
    options.args = {"--emulator", "--https", "users"};
    options.env["XDG_CONFIG_HOME"] = config_dir();
    RunResult r = run_piped(options);
    EXPECT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_NE(r.out.find("alice"), std::string::npos) << shown(r);
    // The program starts this device itself and accepts its key without a trust option, and it
    // leaves no entry behind.
    EXPECT_FALSE(std::filesystem::exists(store()));
}

TEST_F(MfpboxHttpsTest, SyncTalksHttpsWithTheGivenTrust) {
    mfpemu::EmulatorOptions options;
    options.tls = true;
    mfpemu::Emulator device(options);
    mfpemu::Box box;
    box.number = "1";
    // The box is added before the document, which is then filed under its number.
    ASSERT_TRUE(device.device().add_box(box));
    mfpemu::Document doc = mfpemu::Document::named("scan");
    doc.page_count = 1;
    doc.rendered = true;  // a real PDF page, which sync checks
    ASSERT_TRUE(device.device().add_document(mfpemu::BoxKind::User, "1", doc));
    // Built from the same options but with a key of its own; it is never contacted and only
    // supplies the wrong pin.
    const mfpemu::Emulator other(options);
    for (const bool own_key : {false, true}) {
        SCOPED_TRACE(own_key ? "its key" : "another key");
        // Each pass syncs into its own directory, so files from one cannot affect what the other
        // has to fetch.
        const std::string dir = (scratch_ / (own_key ? "own" : "other")).string();
        RunOptions run;
        run.args = {"-d",   device.address(), "--pin", own_key ? device.tls_pin() : other.tls_pin(),
                    "sync", "user/1",         dir};
        run.env["XDG_CONFIG_HOME"] = config_dir();
        const std::size_t before = device.request_count();
        const RunResult r = run_piped(run);
        if (own_key) {
            EXPECT_EQ(r.exit_code, 0) << shown(r);
            // The count runs over both passes. It is 1 because the pass with the wrong pin, which
            // comes first, fetched nothing and the box holds one document.
            EXPECT_EQ(device.file_requests().size(), 1u) << shown(r);
        } else {
            EXPECT_NE(r.exit_code, 0) << shown(r);
            EXPECT_NE(r.err.find("not the pinned one"), std::string::npos) << shown(r);
            EXPECT_EQ(device.request_count(), before);
        }
    }
}

}  // namespace
}  // namespace mfpbox::testing
